#pragma once

// The receiver's fixed working grid: every recording is brought to one sample rate, and
// the tone is measured in short frames of that rate.

#include <cstdint>
#include <string>

namespace tavo::receiver {

// Input sample rates the receiver takes, Hz.
inline constexpr int kLowestInputRate = 8000;
inline constexpr int kHighestInputRate = 96000;

// "8000 to 96000", for messages about a rate outside that range.
inline std::string InputRateRangeText() {
    return std::to_string(kLowestInputRate) + " to " + std::to_string(kHighestInputRate);
}

// Sample rate the receiver works at, Hz. The tone is looked for from 200 to 3500 Hz.
inline constexpr int kWorkRate = 8000;
inline constexpr double kLowestToneHz = 200.0;
inline constexpr double kHighestToneHz = 3500.0;

// One baseband frame: this many work-rate samples (4 ms).
inline constexpr int kFrameSamples = 32;
inline constexpr double kFrameSeconds = double(kFrameSamples) / kWorkRate;

// Keying speeds the receiver listens for, words per minute (PARIS: a dot lasts 1.2/WPM s).
inline constexpr double kSlowestWpm = 10.0;
inline constexpr double kFastestWpm = 35.0;

// Frames in one Morse unit (a dot) at `wpm`, and back.
inline constexpr double UnitFrames(double wpm) {
    return 1.2 / wpm / kFrameSeconds;
}
inline constexpr double WpmOfUnit(double unitFrames) {
    return 1.2 / (unitFrames * kFrameSeconds);
}

}  // namespace tavo::receiver
