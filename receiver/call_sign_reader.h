#pragma once

// Reads the call sign where the detector found its pattern: is it QZ0SAT, or any other
// Morse text that happens to fill the same units?
//
// The detector only correlates the energy with the call sign's key-down pattern; plain
// English, other satellites' beacons and look-alike calls (QZ1SAT, Q20SAT, QZ0SA) can fill
// most of that pattern. Here the span around the hit is read twice with the Morse trellis:
// once as exactly Q, Z, 0, S, A, T with letter gaps and quiet before and after (the frame's
// letters start a word gap later), once as any other text of any Morse characters
// (letters, digits, punctuation, prosigns) with letter or word gaps, or as a look-alike
// call sign, ours with one character changed into another. The log of the ratio
// of the two likelihoods, summed over all readings and timings of each, is the evidence
// that the call sign was sent; each of its letters must stand against every other character
// that could fill the same units.

#include <cstdint>

#include "receiver/baseband_history.h"

namespace tavo::receiver {

struct CallSignReading {
    double logOdds = 0.0;  // log p(frames | QZ0SAT) - log p(frames | other text), nats
    bool read = false;     // logOdds reaches kCallSignLogOdds
    // Of a call sign read: its key-up units, inside letters and between them, that hold a
    // mark's energy (receiver/stray_energy.h); each takes its share of the frame's
    // confidence.
    int strayUnits = 0;
    // Of a call sign read: the chance that it is ours rather than other text that fits its
    // units nearly as well (0 to 1). One half at the bar where noise could fill a key-up
    // unit; 1 for a signal too strong for that. A frame read under it is no surer than that.
    double chanceOurs = 0.0;
};

// Evidence the call sign must reach, nats. Worked out in call_sign_reader.cpp: at most
// about 6e-4 false call signs per hour of busy CW.
inline constexpr double kCallSignLogOdds = 20.0;

// `start`: frame of the call sign's first key-down as the detector found it; `unit`: frames
// per unit; `unitSnr`: the detector's unit energy over noise. Needs the frames from
// CallSignReadingBegin to CallSignReadingEnd.
CallSignReading ReadCallSign(const BasebandHistory& history, std::int64_t start, double unit,
                             double unitSnr);
std::int64_t CallSignReadingBegin(std::int64_t start, double unit);
std::int64_t CallSignReadingEnd(std::int64_t start, double unit);

}  // namespace tavo::receiver
