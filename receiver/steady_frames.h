#pragma once

// Frames turned back to a steady tone.
//
// The front end mixes each frame down at its tracker's tone of the moment, and its oscillator
// keeps the phase that tone gathered. Where the tone estimate wanders (with the noise, and most
// in the gaps, where nothing stands out), a steady carrier's phase wanders with it from mark to
// mark: at -9 dB the phase a mark's neighbours within a second foretold for it was 32 degrees
// off on average. Turned back to a line fitted to the tone during a reading's marks, where the
// tracker hears the beacon, the frames hold the carrier at one phase but for the line's own
// small error, which a residual frequency takes up: the same foretelling is then about 12
// degrees off, most of it the noise's.

#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

#include "receiver/baseband_history.h"

namespace tavo::receiver {

// A tone that moves steadily: `hz` at frame `at`, `hzPerFrame` more each frame.
struct ToneLine {
    std::int64_t at = 0;
    double hz = 0.0;
    double hzPerFrame = 0.0;
    double At(std::int64_t frame) const { return hz + hzPerFrame * double(frame - at); }
};

// The least-squares line through the tone the front end mixed each frame of `spans` at
// (frames [from, to), within the history); a flat line at the mean for spans too short to
// show a slope, and at 0 Hz for none.
ToneLine FitToneLine(const BasebandHistory& history,
                     const std::vector<std::pair<std::int64_t, std::int64_t>>& spans);

class SteadyFrames {
  public:
    // The history's frames [first, end), each turned by the phase the front end's oscillator
    // gathered beyond `line` since `first`; clamped to the frames held.
    SteadyFrames(const BasebandHistory& history, std::int64_t first, std::int64_t end,
                 const ToneLine& line);

    // Frames [from, from + length) summed coherently; within [first, end).
    std::complex<double> SpanSum(std::int64_t from, int length) const;

    // Hz the front end mixed at above the line, on average over frames [from, to), clamped
    // to [first, end); 0 for none.
    double MeanWander(std::int64_t from, std::int64_t to) const;

  private:
    std::int64_t first_;
    std::vector<std::complex<double>> prefix_;  // sums up to each frame from first_
    std::vector<double> wanderPrefix_;          // the same for the tone above the line
};

}  // namespace tavo::receiver
