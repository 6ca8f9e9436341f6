#pragma once

// What the receiver made of one recording, for the closing summaries.

#include <cstdint>
#include <string>
#include <vector>

#include "receiver/cw_receiver.h"

namespace tavo::cli {

struct PassSummary {
    double seconds = 0.0;        // audio decoded
    std::uint64_t frames = 0;    // frames written: at or above the confidence bar
    std::uint64_t belowBar = 0;  // frames heard below the bar, not written
    double minConfidence = receiver::kDefaultMinConfidence;
    // Medians over the frames written; 0 without frames.
    double toneHz = 0.0;
    double wpm = 0.0;
    double snrDb = 0.0;

    // "600.0 s of audio, 2 frames, tone 950 Hz, 20.0 WPM", with what was below the bar.
    std::string Sentence() const;
};

// Gathers a pass's summary frame by frame.
class PassTally {
  public:
    explicit PassTally(double minConfidence) { summary_.minConfidence = minConfidence; }

    void AddWritten(const receiver::HeardFrame& frame);
    void AddBelowBar() { ++summary_.belowBar; }
    std::uint64_t Written() const { return summary_.frames; }

    PassSummary Summary(double seconds) const;

  private:
    PassSummary summary_;
    std::vector<double> tones_, speeds_, snrs_;
};

}  // namespace tavo::cli
