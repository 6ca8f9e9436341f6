#include "receiver/letter_strength.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tavo::receiver::letter_decoding {

Strength StrengthAlong(const LetterGrid& grid, const LetterPath& path) {
    std::array<double, kFrameLetters> centre{}, strength{};
    std::array<double, kFrameLetters> energy{}, count{};
    ForEachHeldMark(grid, path, [&](std::size_t k, int step) {
        energy[k] += grid.Energy(step) - 1.0;
        count[k] += 1.0;
    });
    for (std::size_t k = 0; k < kFrameLetters; ++k)
        centre[k] = path.start[k] + Shapes()[static_cast<std::size_t>(path.letter[k])].steps / 2.0;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        double e = 0.0, n = 0.0;
        for (std::size_t j = (k == 0 ? 0 : k - 1);
             j <= std::min<std::size_t>(k + 1, kFrameLetters - 1); ++j) {
            e += energy[j];
            n += count[j];
        }
        strength[k] = n > 0.0 ? std::max(kFloorSnr, e / n) : kFloorSnr;
    }
    const auto strengthAt = [&](int t) {
        if (t <= centre[0])
            return strength[0];
        for (std::size_t k = 1; k < kFrameLetters; ++k) {
            if (t <= centre[k]) {
                const double w = (t - centre[k - 1]) / (centre[k] - centre[k - 1]);
                return strength[k - 1] + w * (strength[k] - strength[k - 1]);
            }
        }
        return strength[kFrameLetters - 1];
    };
    Strength along(static_cast<std::size_t>(grid.Steps()));
    for (int t = 0; t < grid.Steps(); ++t)
        along[static_cast<std::size_t>(t)] = strengthAt(t);
    return along;
}

double MeanMarkSnr(const LetterGrid& grid, const LetterPath& path) {
    double marks = 0.0, units = 0.0;
    ForEachHeldMark(grid, path, [&](std::size_t, int step) {
        marks += grid.Energy(step) - 1.0;
        units += 1.0;
    });
    return units > 0.0 ? std::max(0.0, marks / units) : 0.0;
}

}  // namespace tavo::receiver::letter_decoding
