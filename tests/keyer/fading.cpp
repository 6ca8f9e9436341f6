/*
 * Models fading as a complex gain made of a slow swing, spin nulls and scattered paths multiplied
 * together. The constructor makes all the random draws, so Gain depends only on `t` and can be
 * asked for times in any order.
 */
#include "fading.h"

#include <cmath>
#include <numbers>
#include <random>

namespace tavo::testing_support {

namespace {

// Enough sinusoids that the diffuse path's amplitude is close to Rayleigh-distributed.
constexpr int kScatterPaths = 32;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

Fading::Fading(const FadingSettings& settings, std::uint64_t seed) : settings_(settings) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> angle(0.0, kTwoPi);
    // Phases are drawn even for effects that are off, so switching one on leaves the others
    // unchanged for the same seed.
    qsbPhase_ = angle(random);
    spinPhase_ = angle(random);
    losPhase_ = angle(random);
    for (int i = 0; i < kScatterPaths; ++i) {
        // Arrival angles uniform around the station give Jakes' spectrum.
        pathHz_.push_back(settings.dopplerSpreadHz * std::cos(angle(random)));
        pathPhase_.push_back(angle(random));
    }
}

std::complex<double> Fading::Gain(double t) const {
    std::complex<double> gain = 1.0;
    if (settings_.qsbDepth > 0.0)
        gain *= 1.0 + settings_.qsbDepth * std::sin(kTwoPi * settings_.qsbHz * t + qsbPhase_);
    if (settings_.spinNullDb > 0.0) {
        // A power ratio: 20 dB gives 0.01, so the amplitude dips to 0.1. The squared cosine brings
        // one null per `spinPeriodSeconds`.
        const double floor = std::pow(10.0, -settings_.spinNullDb / 10.0);
        const double c = std::cos(std::numbers::pi * t / settings_.spinPeriodSeconds + spinPhase_);
        gain *= std::sqrt(floor + (1.0 - floor) * c * c);
    }
    if (settings_.scatter) {
        std::complex<double> diffuse = 0.0;
        for (std::size_t i = 0; i < pathHz_.size(); ++i)
            diffuse += std::polar(1.0, kTwoPi * pathHz_[i] * t + pathPhase_[i]);
        diffuse /= std::sqrt(double(pathHz_.size()));
        // A linear ratio, not dB: 4 puts 0.8 of the mean power in the direct path and 0.2 in the
        // scatter.
        const double k = settings_.ricianK;
        gain *= std::sqrt(k / (k + 1.0)) * std::polar(1.0, losPhase_) +
                std::sqrt(1.0 / (k + 1.0)) * diffuse;
    }
    return gain;
}

}  // namespace tavo::testing_support
