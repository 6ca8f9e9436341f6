#pragma once

// Reads a beacon line from the tone's key-down and key-up spans, as a generic Morse decoder
// does, for keying the letter decoder's grid cannot follow.
//
// The letter decoder scores letters on a grid of the call sign's unit: the best there is
// near the noise, but a hand's or a bug's timing (jitter, a dah/dit ratio of its own,
// weight, a speed that wanders) or a chirping transmitter puts the marks where the grid
// does not expect them. Here the tone's envelope is cut into key-down and key-up spans
// instead, against a level that follows the marks' strength. The call sign's own spans,
// whose kinds are known, give this sender's dot, dash and gap lengths and how much they
// vary; every span after it is then told by its length. Each decision's probability comes
// from those spread lengths, and a span that fits no kind (a mark lost in a fade, a click
// taken for a mark) makes no frame: a frame read here is sure only when every span of its
// letters is.

#include <cstdint>

#include "receiver/baseband_history.h"
#include "receiver/line_reading.h"

namespace tavo::receiver {

// The confidence: the probability that every span was told right.
struct EnvelopeReading : LineReading {
    // QZ0SAT's 19 marks and 18 gaps were each told as the kind the call sign keys there,
    // whatever came after them.
    bool callSignKeyed = false;
};

// `start`: frame where the detector found the call sign's first key-down; `unit`: its
// frames per unit. Reads from CallSignReadingBegin(start, unit) on. `inputEnded`: no frames
// will follow, so what is held is all there is.
EnvelopeReading ReadEnvelope(const BasebandHistory& history, std::int64_t start, double unit,
                             bool inputEnded);

}  // namespace tavo::receiver
