#pragma once

// The frames a reader of a whole beacon line (the call sign, the 11 letters and the word
// gap after them) looks at, and whether they are all held.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "receiver/baseband_history.h"
#include "receiver/call_sign_reader.h"
#include "receiver/letter_sequence_decoder.h"
#include "receiver/morse_code.h"

namespace tavo::receiver {

struct LineWindow {
    std::int64_t first = 0;      // from CallSignReadingBegin on, where held
    std::int64_t last = 0;       // up to the longest line's end or the last frame held
    bool allHeld = false;        // past `last`, what is held is all the line can be
    std::int64_t heldAt = 0;     // the frame from which the whole window is held
    bool holdsCallSign = false;  // at least the call sign's length is held
};

// For a call sign found from frame `start`, `unit` frames a unit. `inputEnded`: no frames
// will follow.
inline LineWindow LineWindowOf(const BasebandHistory& history, std::int64_t start, double unit,
                               bool inputEnded) {
    const int callUnits = KeyingOfCallSign().units;
    LineWindow window;
    window.first = std::max(history.Begin(), CallSignReadingBegin(start, unit));
    const std::int64_t needed =
        start + std::lround((callUnits + LongestFrameUnits() + kWordGapUnits) * unit);
    window.last = std::min(history.End(), needed);
    window.allHeld = inputEnded || window.last >= needed;
    window.heldAt = needed;
    window.holdsCallSign = window.last - window.first >= std::lround(callUnits * unit);
    return window;
}

}  // namespace tavo::receiver
