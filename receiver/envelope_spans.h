#pragma once

// The tone's envelope cut into key-down and key-up spans, as a generic Morse decoder hears
// it.
//
// The frames' energies are smoothed over a third of a unit and compared with a level that
// follows the marks' strength (the strongest smoothed energy within a few units), with
// hysteresis; spans too short to be keying (a click, a dropout inside a mark) join the
// spans around them.

#include <cstdint>
#include <vector>

#include "receiver/baseband_history.h"

namespace tavo::receiver {

struct Span {
    bool down = false;
    std::int64_t begin = 0;   // first frame
    std::int64_t length = 0;  // frames
    bool open = false;        // runs to the end of the frames cut: its length is not known yet
};

// The spans of frames [first, last) of `history`, for keying of about `unit` frames a unit,
// with what the reader weighs them by.
struct CutEnvelope {
    std::int64_t first = 0;
    std::vector<Span> spans;
    std::vector<double> energyPrefix;  // frame energies (noise 1) summed from `first` on
    std::vector<double> smoothed;      // each frame's energy smoothed as the cut saw it
    double markEnergy = 0.0;           // mean frame energy where the key was down

    // Mean frame energy over `length` frames from `begin`, and that length.
    std::pair<double, double> MeanEnergy(std::int64_t begin, std::int64_t length) const;
};

// Frames are smoothed over this many units before they are cut.
inline constexpr double kEnvelopeSmoothingUnits = 1.0 / 3.0;

CutEnvelope CutIntoSpans(const BasebandHistory& history, std::int64_t first, std::int64_t last,
                         double unit);

}  // namespace tavo::receiver
