#include "channel_simulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace tavo::testing_support {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Noise deviation before scaling; the beacon's amplitude follows from the SNR.
constexpr double kNoiseLevel = 0.15;
// The beacon's highest amplitude in the file: room for fades up and interferers.
constexpr double kBeaconLevel = 0.2;

// The Doppler shift at `t`: +swing at the start of the pass, -swing at the end.
double DopplerHz(double t, const ChannelSettings& s) {
    // Closest approach a seventh of the half pass: about 45 Hz/s at the middle for
    // +-3 kHz over 15 minutes, as an overhead pass on 2 m brings.
    constexpr double kApproach = 0.15;
    const double u = std::clamp((t - s.passSeconds / 2.0) / (s.passSeconds / 2.0), -1.0, 1.0);
    return -s.dopplerSwingHz * u / std::sqrt(u * u + kApproach * kApproach) *
           std::sqrt(1.0 + kApproach * kApproach);
}

// Adds a keyed tone: the carrier `hz(t)` at amplitude `amplitude * envelope`, with the
// complex fading gain and the chirp after each key-down.
template <class HzOf>
void AddKeyedTone(std::vector<double>& out, const std::vector<float>& envelope, double rate,
                  double amplitude, HzOf hzOf, const Fading* fading, double chirpHz,
                  double chirpSeconds) {
    double phase = 0.0;
    double sinceKeyDown = 1e9;
    const auto holdSamples = static_cast<std::size_t>(std::max(1.0, rate / 1000.0));
    std::complex<double> gain = 1.0;
    bool down = false;
    for (std::size_t i = 0; i < out.size() && i < envelope.size(); ++i) {
        const double t = double(i) / rate;
        const bool nowDown = envelope[i] > 0.01f;
        sinceKeyDown = nowDown && !down ? 0.0 : sinceKeyDown + 1.0 / rate;
        down = nowDown;
        const double hz = hzOf(t) + chirpHz * std::exp(-sinceKeyDown / chirpSeconds);
        phase += hz / rate;
        phase -= std::floor(phase);
        // Fading changes over tenths of a second at the fastest (1 Hz Doppler spread): a
        // gain held for a millisecond is as good as one computed every sample.
        if (fading && i % holdSamples == 0)
            gain = fading->Gain(t);
        const std::complex<double> tone =
            gain * std::polar(amplitude * envelope[i], kTwoPi * phase);
        out[i] += tone.imag();
    }
}

}  // namespace

SimulatedAudio Simulate(const Keying& keying, const ChannelSettings& s, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double rate = keying.sampleRate;
    const std::size_t n = keying.envelope.size();

    // Levels: noise of kNoiseLevel, the beacon by the SNR, both scaled down together when
    // the beacon would pass kBeaconLevel.
    const double snr = std::pow(10.0, s.snrDb / 10.0);
    double sigma = kNoiseLevel;
    double amplitude = std::sqrt(2.0 * snr * sigma * sigma * 2500.0 / (rate / 2.0));
    if (!s.noise || amplitude > kBeaconLevel) {
        sigma *= kBeaconLevel / amplitude;
        amplitude = kBeaconLevel;
    }

    std::vector<double> mix(n, 0.0);
    const Fading fading(s.fading, seed ^ 0x9E3779B97F4A7C15ull);
    // The operator's tuning, a step at a time; the beacon's tone moves with the Doppler
    // shift as well, a ground station's does not.
    const auto retuneHz = [&](double t) {
        return s.dopplerSwingHz == 0.0
                   ? 0.0
                   : s.retuneStepHz * std::round(DopplerHz(t, s) / s.retuneStepHz);
    };
    const auto beaconHz = [&](double t) {
        return s.toneHz + (s.dopplerSwingHz == 0.0 ? 0.0 : DopplerHz(t, s)) - retuneHz(t);
    };
    AddKeyedTone(mix, keying.envelope, rate, amplitude, beaconHz, &fading, s.chirpHz,
                 s.chirpSeconds);

    if (s.station.present) {
        // Enough overs to fill the file, with the pauses of a QSO between them.
        const SecondStation& st = s.station;
        const auto traffic = TrafficLines(st.kind, 1 + n / std::size_t(rate * 5.0), seed + 1);
        const Keying other = KeyLines(traffic, st.timing, rate, 0.3, {0.0, 0.8}, seed + 2);
        const double otherAmplitude = amplitude * std::pow(10.0, st.powerDb / 20.0);
        AddKeyedTone(
            mix, other.envelope, rate, otherAmplitude,
            [&](double t) { return s.toneHz + st.offsetHz - retuneHz(t); }, nullptr, 0.0, 1.0);
    }
    for (const Carrier& carrier : s.carriers) {
        const double a = amplitude * std::pow(10.0, carrier.powerDb / 20.0);
        const double phase0 = uniform(random);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            mix[i] += a * std::sin(kTwoPi * ((s.toneHz + carrier.offsetHz) * t + phase0));
        }
    }
    if (s.noise) {
        for (double& x : mix)
            x += sigma * normal(random);
    }
    if (s.clicksPerSecond > 0.0) {
        // Sparks at the engine's rate, a little irregular; each a single-sample impulse the
        // SSB filter turns into a ring.
        double at = uniform(random) / s.clicksPerSecond;
        while (at * rate < double(n)) {
            mix[std::size_t(at * rate)] +=
                (uniform(random) < 0.5 ? -1.0 : 1.0) * s.clickLevel * amplitude;
            at += (0.9 + 0.2 * uniform(random)) / s.clicksPerSecond;
        }
    }
    if (s.crashesPerSecond > 0.0) {
        std::exponential_distribution<double> wait(s.crashesPerSecond);
        constexpr double kCrashDecaySeconds = 0.05;
        for (double at = wait(random); at * rate < double(n); at += wait(random)) {
            const auto first = std::size_t(at * rate);
            const auto length = std::size_t(6.0 * kCrashDecaySeconds * rate);
            for (std::size_t i = first; i < std::min(n, first + length); ++i) {
                const double t = double(i - first) / rate;
                mix[i] +=
                    s.crashLevel * amplitude * std::exp(-t / kCrashDecaySeconds) * normal(random);
            }
        }
    }

    std::vector<float> channel(mix.begin(), mix.end());
    if (s.ssbFilter)
        SsbFilter(channel, rate);
    if (s.agc)
        Agc(channel, rate, s.agcSettings);

    SimulatedAudio audio;
    audio.sampleRate = rate;
    audio.lines = keying.lines;
    audio.channels = s.stereo ? 2 : 1;
    audio.samples.resize(n * std::size_t(audio.channels));
    std::vector<float> other;
    if (s.stereo) {
        const double otherSigma = sigma * std::pow(10.0, s.otherNoiseDb / 20.0);
        other.resize(n);
        for (float& x : other)
            x = static_cast<float>(otherSigma * normal(random));
        if (s.ssbFilter)
            SsbFilter(other, rate);
        if (s.agc)
            Agc(other, rate, s.agcSettings);
    }
    // A sound card clips at full scale.
    const auto clip = [](float x) { return std::clamp(x, -1.0f, 1.0f); };
    for (std::size_t i = 0; i < n; ++i) {
        if (!s.stereo) {
            audio.samples[i] = clip(channel[i]);
            continue;
        }
        audio.samples[2 * i + (s.beaconOnRight ? 1 : 0)] = clip(channel[i]);
        audio.samples[2 * i + (s.beaconOnRight ? 0 : 1)] = clip(other[i]);
    }
    return audio;
}

}  // namespace tavo::testing_support
