#pragma once

// How likely a unit's energy is under key-down against key-up: the soft decision every
// reading is built from.

#include <algorithm>
#include <cmath>

namespace tavo::receiver {

// log I0(x), from Abramowitz and Stegun 9.8.1 and 9.8.2.
inline double LogBesselI0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 +
                                   t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 +
                     t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 +
                     t * 0.00392377)))))));
    return x - 0.5 * std::log(x) + std::log(p);
}

// Log-likelihood ratio of key-down against key-up for a unit of energy `energy` (noise
// mean 1) when a key-down unit adds `snr`: Rice against exponential.
inline double MarkRatio(double energy, double snr) {
    return -snr + LogBesselI0(2.0 * std::sqrt(snr * std::max(energy, 0.0)));
}

// The same when the mark's strength is only roughly known: a fade may have taken it down
// to a quarter (6 dB) or a sixteenth (12 dB, a spin-fading null), or an upswing doubled it.
// A faded mark then reads as uncertain rather than as a sure key-up, so a reading through a
// fade cannot come out sure of itself. Weights: mostly the estimate, the rest spread so
// that no single-unit decision can be stronger than about log(1/0.05) = 3 nats against a
// mark that the estimate says must be there.
inline double RobustMarkRatio(double energy, double snr) {
    constexpr double kShare[] = {0.05, 0.1, 0.75, 0.1};
    constexpr double kScale[] = {1.0 / 16.0, 0.25, 1.0, 2.0};
    double best = -1e300;
    double terms[4];
    for (int i = 0; i < 4; ++i) {
        terms[i] = std::log(kShare[i]) + MarkRatio(energy, kScale[i] * snr);
        best = std::max(best, terms[i]);
    }
    double sum = 0.0;
    for (double t : terms)
        sum += std::exp(t - best);
    return best + std::log(sum);
}

}  // namespace tavo::receiver
