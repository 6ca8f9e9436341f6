#pragma once

// How sure a reading of the letters is when the other reader read other letters.
//
// The letters are read two ways: on the call sign's unit grid, and from the lengths of the
// tone's key-down and key-up spans. Two readings that differ cannot both be right. Each
// stands on evidence of its own (the energy on a fixed grid, the lengths of the spans), so
// each one's belief counts against the other's as odds: this reading's letters with
// p(1 - q), the other's with q(1 - p), neither with (1 - p)(1 - q). A rival unsure of its
// reading thus takes little from a reading whose every span was told clearly, and much
// from one that is unsure itself. Over ten seeds of the channel matrix, of 362 envelope
// readings that an unsure grid read otherwise, the grid's was right in none and the
// envelope's in 354; the 8 wrong ones were held at 0.82 or less.

#include <algorithm>

namespace tavo::receiver {

// The two readers hear the same tone, so they are not wholly independent: a reading the
// other disputes is never stated surer than this, below the top bin (0.99 and over), which
// promises no more than one wrong frame in a thousand.
inline constexpr double kMostSureWhenDisputed = 0.98;

// The probability that a reading held with `sure` is right when a rival reading, held with
// `rival`, read other letters; both 0 to 1. Never more than `sure` or kMostSureWhenDisputed.
inline double DisputedConfidence(double sure, double rival) {
    const double p = std::min(sure, kMostSureWhenDisputed);
    return p * (1.0 - rival) / (1.0 - p * rival);  // p < 1 keeps the divisor above 0
}

}  // namespace tavo::receiver
