#pragma once

// Energy where a reading says key-up: a missed mark, an element the timing moved, another
// signal, or keying that is not the reading's at all.

#include <algorithm>

namespace tavo::receiver {

// A key-up unit whose energy passes this (noise alone: e^-12, once in 160 000 units, so
// once in a thousand frames) or a quarter of the local mark strength (a mark at least half
// there) is energy the reading cannot explain.
inline constexpr double kStrayEnergyFloor = 12.0;
inline constexpr double kStrayShareOfMark = 0.25;
// Each such unit keeps this share of the reading's confidence: one puts a sure frame below
// the bar.
inline constexpr double kStrayUnitShare = 0.5;

// True when a key-up unit's energy (noise alone 1 on average) cannot be noise next to marks
// of `markSnr`.
inline bool IsStrayEnergy(double energy, double markSnr) {
    return energy > std::max(kStrayEnergyFloor, kStrayShareOfMark * markSnr);
}

}  // namespace tavo::receiver
