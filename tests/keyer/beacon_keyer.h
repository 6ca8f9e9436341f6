#pragma once

// Test audio: the TAVO beacon keyed at a chosen speed and tone, in white Gaussian noise of
// a chosen SNR, with drift, fading, AGC swings and timing jitter as a pass brings them.
// Seeded, so every run makes the same samples.

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::testing_support {

struct KeyerSettings {
    int sampleRate = 48000;
    double wpm = 20.0;
    double toneHz = 1000.0;
    // Key-down tone power over the noise power in 2500 Hz; no noise when absent.
    bool noise = true;
    double snrDb = 0.0;
    // Tone drift: a sine of this many Hz either side, whose steepest slope is
    // `driftHzPerSecond`.
    double driftHzPerSecond = 0.0;
    double driftSwingHz = 300.0;
    // Slow fading of the tone: down by up to `fadeDepthDb`, over `fadePeriodSeconds`.
    double fadeDepthDb = 0.0;
    double fadePeriodSeconds = 12.0;
    // The receiver's AGC: the whole signal's level swings by this many dB either side.
    double agcSwingDb = 0.0;
    double agcPeriodSeconds = 20.0;
    // Each element and gap lasts its nominal time times (1 + this * a standard normal).
    double jitter = 0.0;
    double amplitude = 0.3;       // highest tone amplitude, full scale 1 (noise stays
                                  // under full scale as well)
    double leadSeconds = 1.5;     // quiet before the first line
    double lineGapSeconds = 2.0;  // quiet between lines and after the last
    std::uint64_t seed = 1;
};

// Where a keyed line's call sign starts, seconds from the first sample.
struct KeyedLine {
    std::string text;
    double startSeconds = 0.0;
};

struct KeyedAudio {
    std::vector<float> samples;  // mono, full scale +-1
    std::vector<KeyedLine> lines;
};

// Keys `lines` (upper-case letters, digits and spaces; a space is a word gap).
KeyedAudio KeyBeacon(const std::vector<std::string>& lines, const KeyerSettings& settings);

// `count` random frames of 11 letters A to Z.
std::vector<std::string> RandomFrames(std::size_t count, std::uint64_t seed);

// A beacon line for a frame: "QZ0SAT " and the frame, whole or in groups of three letters.
std::string BeaconLine(const std::string& frame, bool grouped);

// Writes samples (interleaved when `channels` > 1) as a 16-bit PCM WAV file.
bool WriteWav(const std::string& path, const std::vector<float>& samples, int sampleRate,
              int channels = 1);

}  // namespace tavo::testing_support
