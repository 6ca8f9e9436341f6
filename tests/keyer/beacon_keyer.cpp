/*
 * Makes test audio of keyed Morse lines, with the texts to key and a WAV writer for the result.
 * KeyBeacon builds an on-off envelope for all the lines, smooths its edges, then runs once over
 * the samples to add tone, drift, fading, noise and gain swing. Jitter and noise draw from one
 * seeded generator in that order, so the same settings repeat the same audio with a given standard
 * library.
 */
#include "beacon_keyer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "operator_keying.h"

namespace tavo::testing_support {

KeyedAudio KeyBeacon(const std::vector<std::string>& lines, const KeyerSettings& s) {
    std::mt19937_64 random(s.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double rate = s.sampleRate;
    // At 20 words a minute a unit lasts 1.2 / 20 = 0.06 s.
    const double unitSeconds = 1.2 / s.wpm;

    // The keying envelope first: one value per sample, with 4 ms raised-cosine edges.
    std::vector<float> key;
    KeyedAudio audio;
    const auto quiet = [&](double seconds) {
        key.resize(key.size() + static_cast<std::size_t>(seconds * rate), 0.0f);
    };
    quiet(s.leadSeconds);
    for (const std::string& line : lines) {
        // The start time is read before the line is keyed, so it marks the first span, after any
        // quiet.
        audio.lines.push_back({line, double(key.size()) / rate});
        for (const auto& [down, units] : NominalSpans(line)) {
            // The floor of 0.2 keeps a large negative draw from giving a span no length or a
            // negative one.
            const double seconds =
                units * unitSeconds * std::max(0.2, 1.0 + s.jitter * normal(random));
            const auto n = static_cast<std::size_t>(std::lround(seconds * rate));
            key.resize(key.size() + n, down ? 1.0f : 0.0f);
        }
        quiet(s.lineGapSeconds);
    }
    // Smooth the edges: a moving average over 4 ms, then a raised cosine of it.
    const auto edge = static_cast<std::size_t>(0.004 * rate);
    std::vector<float> smooth(key.size(), 0.0f);
    double sum = 0.0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        sum += key[i];
        // The window looks back only, so an edge starts at the key change and ends 4 ms later. A
        // mark shorter than that never reaches full level.
        if (i >= edge)
            sum -= key[i - edge];
        const double level = sum / double(edge);
        smooth[i] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * level));
    }

    // Noise of deviation kNoiseLevel over the whole band, the tone set by the SNR; both
    // scaled down together where the tone would pass the amplitude asked for, so nothing
    // clips.
    constexpr double kNoiseLevel = 0.15;
    const double snr = std::pow(10.0, s.snrDb / 10.0);
    double sigma = kNoiseLevel;
    // Tone power is amplitude squared over 2, and the noise counted against it is the share of
    // sigma squared in 2500 Hz out of rate / 2. At 0 dB and 8000 samples a second: sqrt(2 * 0.0225
    // * 2500 / 4000), about 0.17.
    double amplitude = std::sqrt(2.0 * snr * sigma * sigma * 2500.0 / (rate / 2.0));
    if (!s.noise || amplitude > s.amplitude) {
        sigma *= s.amplitude / amplitude;
        amplitude = s.amplitude;
    }
    const double swing = s.driftHzPerSecond > 0.0 ? s.driftSwingHz : 0.0;
    // The sine is steepest at swing * 2 pi / period, so this period makes the fastest drift equal
    // driftHzPerSecond. Without drift the 1.0 only avoids a division by zero.
    const double driftPeriod =
        s.driftHzPerSecond > 0.0 ? 2.0 * std::numbers::pi * swing / s.driftHzPerSecond : 1.0;
    audio.samples.resize(smooth.size());
    double phase = 0.0;
    for (std::size_t i = 0; i < smooth.size(); ++i) {
        const double t = double(i) / rate;
        const double hz = s.toneHz + swing * std::sin(2.0 * std::numbers::pi * t / driftPeriod);
        // Phase is summed in cycles, so a changing frequency causes no jump; dropping whole cycles
        // keeps it precise in long audio.
        phase += hz / rate;
        phase -= std::floor(phase);
        // Falls from full level at time zero to fadeDepthDb down at half a period. It acts on the
        // tone alone, so the SNR sinks with it.
        const double fade = std::pow(
            10.0, -s.fadeDepthDb / 20.0 *
                      (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / s.fadePeriodSeconds)));
        double x = amplitude * fade * smooth[i] * std::sin(2.0 * std::numbers::pi * phase);
        if (s.noise)
            x += sigma * normal(random);
        // The gain acts on tone and noise together, leaving their ratio as it was.
        const double agc = std::pow(
            10.0, s.agcSwingDb / 20.0 * std::sin(2.0 * std::numbers::pi * t / s.agcPeriodSeconds));
        audio.samples[i] = static_cast<float>(std::clamp(x * agc, -1.0, 1.0));
    }
    return audio;
}

std::vector<std::string> RandomFrames(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> letter(0, 25);
    std::vector<std::string> frames(count);
    for (std::string& frame : frames) {
        // Both ends of the range are included, so 0 to 25 gives A to Z.
        for (int i = 0; i < 11; ++i)
            frame.push_back(static_cast<char>('A' + letter(random)));
    }
    return frames;
}

std::string BeaconLine(const std::string& frame, bool grouped) {
    std::string line = "QZ0SAT ";
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Eleven letters become groups of 3, 3, 3 and 2, with no space doubled after the call
        // sign.
        if (grouped && i > 0 && i % 3 == 0)
            line.push_back(' ');
        line.push_back(frame[i]);
    }
    return line;
}

// Samples of several channels must come interleaved, as they are written in the order given.
bool WriteWav(const std::string& path, const std::vector<float>& samples, int sampleRate,
              int channels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Bytes are split off by shifts, so the file is little-endian on any host.
    const auto put32 = [&](std::uint32_t v) {
        const unsigned char b[4] = {
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, file);
    };
    const auto put16 = [&](std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v),
                                    static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, file);
    };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    // The size counts what follows this field: 36 header bytes and the samples.
    put32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);
    put16(static_cast<std::uint16_t>(channels));
    put32(static_cast<std::uint32_t>(sampleRate));
    put32(static_cast<std::uint32_t>(sampleRate * 2 * channels));  // bytes a second
    put16(static_cast<std::uint16_t>(2 * channels));               // bytes a sample instant
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(bytes);
    // Scaling by 32767 both ways keeps 1.0 within 16 bits; -1.0 becomes -32767.
    for (float x : samples)
        put16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f))));
    return std::fclose(file) == 0;
}

}  // namespace tavo::testing_support
