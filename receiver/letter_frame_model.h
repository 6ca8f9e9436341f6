#pragma once

// The frame model the letters are read with: the 36 characters a reading may hold, put on
// a grid of steps, and the automaton of what may follow what (receiver/morse_trellis.h).

#include <array>
#include <vector>

#include "receiver/letter_sequence_decoder.h"
#include "receiver/morse_trellis.h"

namespace tavo::receiver::letter_decoding {

// Readings step in sixths of a unit.
inline constexpr int kStepsPerUnit = 6;
// How far a letter may start from its nominal place, steps.
inline constexpr int kSlackSteps = 2;

struct LetterShape {
    std::vector<int> unitSteps;  // step offsets of each key-down unit
    std::vector<int> dotSteps;   // step offsets of the dots
    std::vector<int> dashSteps;  // step offsets of the dashes
    int steps = 0;               // letter length in steps
};

// The frame's letters are symbols 0 to 25; the digits 26 to 35 may only follow the frame
// (the next call sign's 0); symbol 36 is one step of key-up, the quiet after a frame.
inline constexpr int kLetters = 26;
inline constexpr int kCharacters = 36;
inline constexpr int kQuietStep = 36;

// Every character's shape, by symbol.
const std::array<LetterShape, kCharacters>& Shapes();

// The states of a reading: k letters of the frame read (0 to 11); after the 11th either a
// word gap or longer (the frame has ended: whatever follows, the next call sign or other
// traffic, is read as free text or quiet) or a letter gap and more letters (the reading
// overran: this is no frame, the letters run on). Every reading covers the same frames to
// the end of the window, so a reading that squeezes the frame to borrow the next call
// sign's energy gains nothing over one that reads that call sign as what follows.
enum State : int {
    kFrameRead = kFrameLetters,  // 11 letters read; nothing yet after them
    kOverrun,                    // a 12th letter a letter gap after the 11th: no frame
    kOverrunQuiet,
    kAfter,       // a character after the frame's word gap
    kAfterQuiet,  // quiet after the frame
    kStates
};

// The model with its automaton, weights and character lengths; the caller fills in the
// steps, where readings may end and the scores.
trellis::Model FrameModel();

}  // namespace tavo::receiver::letter_decoding
