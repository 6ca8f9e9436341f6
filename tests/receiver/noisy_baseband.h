#pragma once

// Baseband frames of a keyed tone's amplitude in complex noise of unit power, as the front
// end hands them to the readers.

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "receiver/baseband_history.h"
#include "receiver/front_end.h"

namespace tavo::testing_support {

// `amplitude`: the tone's amplitude at each frame (a unit's energy over the noise is its
// square times the unit's frames); `seed`: the noise's.
inline receiver::BasebandHistory InUnitNoise(const std::vector<double>& amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, std::sqrt(0.5));
    receiver::BasebandHistory history;
    for (double a : amplitude) {
        receiver::BasebandFrame frame;
        frame.value = std::complex<float>(static_cast<float>(a + noise(random)),
                                          static_cast<float>(noise(random)));
        history.Append(frame);
    }
    return history;
}

}  // namespace tavo::testing_support
