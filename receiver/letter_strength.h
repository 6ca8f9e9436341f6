#pragma once

// The tone's strength measured along a reading: what the later passes weigh each mark at,
// and what the reading reports.

#include "receiver/letter_grid.h"

namespace tavo::receiver::letter_decoding {

// The tone's unit signal-to-noise letter by letter along `path`, smoothed over
// neighbouring letters; between letter centres it is interpolated. At least kFloorSnr.
// Steady over a letter or two: it tells a frame read through a fade from a steady one.
Strength LetterStrengthAlong(const LetterGrid& grid, const LetterPath& path);

// The tone's unit signal-to-noise at every step along `path`, following a fade inside a
// letter: the mean of the marks within a few tenths of a second, nearer ones weighing more,
// where it stands out from LetterStrengthAlong by more than a mean of that many units
// varies; LetterStrengthAlong where it does not. Past the unit of the path's last mark, no
// more than that mark's energy. At least kFloorSnr.
Strength StrengthAlong(const LetterGrid& grid, const LetterPath& path);

// The tone's unit energy over the noise, mean over the path's marks the grid holds; 0 when
// it holds none.
double MeanMarkSnr(const LetterGrid& grid, const LetterPath& path);

}  // namespace tavo::receiver::letter_decoding
