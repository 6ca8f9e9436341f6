#pragma once

// How well a reading fits the tone beyond its likelihood: energy where it says key-up, and
// marks that show a fade deep enough to have hidden another. Either is a unit the reading
// cannot explain, and each takes a share of its confidence; so does a deep fade next to
// quiet, where a lost mark leaves nothing to see.

#include "receiver/letter_grid.h"

namespace tavo::receiver::letter_decoding {

// Key-up units of the reading, inside its letters, in the gaps between them and in the word
// gaps before the first and after the last, that hold a mark's energy: where the reading
// says key-up and the tone says otherwise. Units are taken whole, a step clear of the marks
// around them (the letter slack clear of the call sign's last mark, whose end the grid
// knows only that well).
// `snr`: the marks' strength.
int StrayUnits(const LetterGrid& grid, const LetterPath& path, const Strength& snr);

// Key-down units of the reading that show a fade deep enough to have hidden a mark: see
// receiver/fade_evidence.h. Each unit is one measure; the first unit of a letter after a
// word gap (or after the call sign) and the last before one (or the quiet after the frame)
// are next to quiet.
int FadedUnits(const LetterGrid& grid, const LetterPath& path);

// The share of its confidence the reading keeps for marks a fade may have taken whole next
// to quiet: a mark lost at the edge of a word gap or of the frame only makes the quiet
// longer, and a slow fade that takes it leaves no slope to see. Each letter next to quiet
// whose strength there (`snr`, Steps() long) lies in a deep fade far below the frame's
// strongest keeps the chance that the fade left the unit beside it above the noise. Every
// such edge counts, whether or not one more element there would make another letter: the
// fade that could take a mark there also blurs the letter's own marks. This is a probability
// of its own, not a misfit of the model, and the frame's calibration does not take it to a
// power.
double HiddenMarkShare(const LetterGrid& grid, const LetterPath& path, const Strength& snr);

// The share of its confidence the reading keeps for the units it cannot explain, stray
// and faded: 1 when there are none.
double UnexplainedShare(const LetterGrid& grid, const LetterPath& path, const Strength& snr);

}  // namespace tavo::receiver::letter_decoding
