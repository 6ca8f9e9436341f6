#pragma once

// Reads a beacon line from the tone's energy by the lengths of its marks and gaps, with soft
// decisions: for a hand's keying, too uneven for the letter decoder's grid and too weak for
// the envelope's spans.
//
// The grid puts every element on the call sign's unit, so a hand's jitter or a dah/dit
// ratio of its own moves the marks off it; the envelope reader cuts the tone into spans
// first, and one span cut wrong by the noise (a mark split in two, two run together) ends
// its reading. Here every reading of the line is weighed at once, as a semi-Markov chain of
// marks and gaps over short steps: each mark and gap lasts as long as this sender's keying
// of that kind does (a normal law, its deviation a share of its mean, learned from the
// call sign, then from the whole line as a first reading cut it), and each step's energy says how
// much it looks keyed. The call sign's known marks come first, then 11 letters A to Z, then a word
// gap or longer; a reading whose 11th letter is followed by a letter gap and more keying makes no
// frame, nor does one still keying at the window's end. The confidence is the probability of the
// letters among all readings, those that make no frame included.

#include <cstdint>

#include "receiver/baseband_history.h"
#include "receiver/line_reading.h"

namespace tavo::receiver {

// The confidence: the probability of the letters among every reading of the line.
struct DurationReading : LineReading {
    // The sender keys on the letter decoder's own timing (dashes three dots long, gaps as
    // long as dots): there the grid's model is the exact one.
    bool onGridTiming = false;
    // Not complete: the frame before which asking again is not worth it: the best frame
    // reading's settling time, or where none has been read, the shortest time the letters no
    // reading has come to could take; at the latest, when the whole line is held. 0: no
    // such frame is known. Every reading weighs the whole line.
    std::int64_t askAgainFrame = 0;
};

// `start`: frame where the detector found the call sign's first key-down; `unit`: its
// frames per unit. Reads from CallSignReadingBegin(start, unit) on. `inputEnded`: no frames
// will follow, so what is held is all there is.
DurationReading ReadByDurations(const BasebandHistory& history, std::int64_t start, double unit,
                                bool inputEnded);

}  // namespace tavo::receiver
