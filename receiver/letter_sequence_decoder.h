#pragma once

// Reads the 11 letters that follow the call sign as one sequence.
//
// Every unit of the frames after the call sign gets a log-likelihood ratio of key-down
// against key-up from its matched-filter energy (soft decisions). A dynamic programme over
// letter starts then finds the 11 letters A to Z, separated by letter or word gaps, that
// explain those ratios best: no insertion, no deletion, no other character. Each letter
// may start a little early or late, which absorbs timing jitter and a slightly wrong speed.
// A second pass measures the tone's strength letter by letter along the first reading, so
// slow fading does not turn weak marks into gaps. A third takes the carrier's phase from
// the marks of that reading around each unit and detects the unit coherently, as the
// carrier keeps its phase from mark to mark. The forward-backward sums over all readings
// give each letter's probability; their product is the frame's confidence.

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

// Units that must follow a reading's last letter before it can settle.
inline constexpr double kSettleUnits = 10.0;

}  // namespace tavo::receiver
