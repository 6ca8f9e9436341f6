#pragma once

// Letter scores with the carrier's phase known. The keyed carrier keeps its phase from
// mark to mark, so the marks of a first reading around each unit (not the unit itself)
// give a phase reference: their unit sums, on frames turned back to a steady tone
// (receiver/steady_frames.h) and by the local frequency error, add up to a phasor pointing
// where this unit's tone must point. Projecting the unit onto it is coherent detection,
// worth up to 3 dB over the energy; where the reference is poor or misleading, the
// energy's ratio still counts through a mixture of the two, weighed as the reading's own
// marks bear out (receiver/coherent_share.h).

#include "receiver/letter_grid.h"

namespace tavo::receiver::letter_decoding {

// Scores `grid`'s letters coherently around the marks of `path`; `snr`: the marks' strength.
void ScoreCoherent(LetterGrid& grid, const LetterPath& path, const Strength& snr);

}  // namespace tavo::receiver::letter_decoding
