/*
 * Shapes audio in place as a receiver would, with a band-pass made of cascaded second-order
 * sections and a gain driven by a tracked level. Both start afresh on each call, so a recording
 * has to be passed whole: in blocks, the filter memory and the gain would restart at every block.
 */
#include "ssb_receiver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavo::testing_support {

namespace {

// One second-order section (RBJ cookbook), direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Dividing all coefficients by a0 lets Step go without it. `hz` must lie below half the rate.
Biquad Section(double hz, double q, double rate, bool highPass) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b1 = highPass ? -(1.0 + c) : 1.0 - c;
    const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    return {b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

}  // namespace

void SsbFilter(std::vector<float>& samples, double rate) {
    // The two sections of a 4th-order Butterworth: Q of 0.541 and 1.307.
    const double q[2] = {0.5412, 1.3066};
    std::vector<Biquad> sections;
    for (double qi : q) {
        sections.push_back(Section(300.0, qi, rate, true));
        // At a rate of 5000 Hz the audio already ends at 2500 Hz, so the low-pass is left out.
        if (2700.0 < rate / 2.0)
            sections.push_back(Section(2700.0, qi, rate, false));
    }
    for (float& x : samples) {
        double y = x;
        for (Biquad& s : sections)
            y = s.Step(y);
        x = static_cast<float>(y);
    }
}

void Agc(std::vector<float>& samples, double rate, const AgcSettings& s) {
    const double attack = 1.0 - std::exp(-1.0 / (s.attackSeconds * rate));
    const double release = std::exp(-1.0 / (s.releaseSeconds * rate));
    // The lowest level the gain may divide by: 0.3 and 40 dB give 0.003, a gain of at most 100.
    const double floor = s.targetLevel / std::pow(10.0, s.maxGainDb / 20.0);
    // Starting at the target makes the first gain 1.
    double level = s.targetLevel;
    for (float& x : samples) {
        const double a = std::abs(double(x));
        // Rises by a fraction of the excess, so a click's first samples still overshoot; falls
        // exponentially, but never below the present sample.
        level = a > level ? level + attack * (a - level) : std::max(a, level * release);
        x = static_cast<float>(x * s.targetLevel / std::max(level, floor));
    }
}

}  // namespace tavo::testing_support
