#pragma once

// Reads the 11 letters that follow the call sign as one sequence.
//
// Every unit of the frames after the call sign gets a log-likelihood ratio of key-down
// against key-up from its matched-filter energy (soft decisions). A trellis over letter
// starts (receiver/morse_trellis.h) then finds the 11 letters A to Z, separated by letter
// or word gaps, that explain those ratios best. The frame's end is part of the model:
// the first letter starts a word gap after the call sign; after the 11th comes a word
// gap or longer (then whatever follows, the next call sign or other traffic, is read as
// free text or quiet to the end of the window), or a letter gap and more letters, which
// makes no frame. Each letter may start a little early or late, and each element a little
// early or late within its letter, which absorbs a hand's timing and a slightly wrong speed.
//
// The passes: a first reading at the call sign's strength; a second with the tone's
// strength measured along the first, following a fade even inside a letter, so fading
// does not turn weak marks into gaps; a third that takes the carrier's phase from the marks of that
// reading around each unit and detects the unit coherently. The forward-backward sums over all
// readings give each letter's probability among the readings that make a frame, and the
// share of those among all readings; their product is the frame's confidence.

#include <cstdint>
#include <string>

#include "receiver/baseband_history.h"

namespace tavo::receiver {

inline constexpr int kFrameLetters = 11;

struct LetterReading {
    bool complete = false;  // the frames held are enough for 11 letters
    bool settled = false;   // frames still to come cannot change the reading
    std::string letters;
    double confidence = 0.0;    // 0 to 1
    std::int64_t endFrame = 0;  // just after the last letter's last key-down
    double unitSnr = 0.0;       // tone energy of one unit over the noise, mean over the marks
};

// `origin`: frame where the call sign's last key-down ends; `unit`: frames per unit;
// `unitSnr`: the call sign's unit energy over noise, a first guess for the letters'.
// `inputEnded`: no frames will follow, so a complete reading is settled.
LetterReading ReadLetters(const BasebandHistory& history, std::int64_t origin, double unit,
                          double unitSnr, bool inputEnded);

// Units after `origin` within which any frame's letters end.
double LongestFrameUnits();

// Units that must follow a reading's last letter before it can settle: the word gap that
// ends a frame, and a unit for the sender's timing.
inline constexpr double kSettleUnits = 8.0;

}  // namespace tavo::receiver
