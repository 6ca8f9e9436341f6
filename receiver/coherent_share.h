#pragma once

// How much a unit's coherent ratio is trusted over its energy's: learned from a reading's
// own marks. Where the frames hold the carrier's phase, a mark's neighbours foretell it and
// the coherent ratio tells it best; where a fade's null turns the phase, a chirp smears it
// or the tone jumps, they do not, and the energy's ratio tells it better. The share is the
// weight of the first in a mixture of the two, the one that makes the marks likeliest.

#include <vector>

namespace tavo::receiver::letter_decoding {

// A step with no phase reference (no mark within reach): its coherent ratio.
inline constexpr double kNoReference = -1e300;

// Never so sure of the reference that a unit it misleads could not be read from its
// energy, nor so unsure that a steady carrier's reference counts for nothing.
inline constexpr double kLeastCoherentShare = 0.05;
inline constexpr double kMostCoherentShare = 0.99;
// The share where no mark has a reference: the one the mixture used before it was learned.
inline constexpr double kFirstCoherentShare = 0.85;

// The share, from 0 to 1, of the marks at `markSteps` that the coherent model explains, by
// expectation-maximisation from kFirstCoherentShare: each mark counts with the chance that
// the coherent model made it, given the share so far. `coherent`, `energy`: each step's
// log-likelihood ratio of a mark against key-up, projected onto its reference (kNoReference
// for none) and from its energy.
double CoherentShare(const std::vector<int>& markSteps, const std::vector<double>& coherent,
                     const std::vector<double>& energy);

}  // namespace tavo::receiver::letter_decoding
