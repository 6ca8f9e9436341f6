#pragma once

// How likely a unit's energy is under key-down against key-up: the soft decision every
// reading is built from.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tavo::receiver {

// log I0(x), from Abramowitz and Stegun 9.8.1 and 9.8.2.
inline double LogBesselI0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(
            1.0 + t * (3.5156229 +
                       t * (3.0899424 +
                            t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 +
                            t * (-0.02057706 +
                                 t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return x - 0.5 * std::log(x) + std::log(p);
}

// The strongest unit signal-to-noise a reading's likelihood believes, 12 dB. Above it the
// model itself (exact timing, steady strength) is what limits, not the noise: a hand's
// jitter or a fade moves energy by a good part of a unit, and a likelihood at the full
// SNR would then call a misread letter certain. Tempered to this, a mark that is there
// still counts far above noise (a unit of 16 against key-up is 9 nats), and a reading that
// does not fit the keying only loses, instead of winning by thousands of nats.
inline constexpr double kBelievedSnr = 16.0;

// Log-likelihood ratio of key-down against key-up for a unit of energy `energy` (noise
// mean 1) when a key-down unit adds `snr`: Rice against exponential.
inline double MarkRatio(double energy, double snr) {
    return -snr + LogBesselI0(2.0 * std::sqrt(snr * std::max(energy, 0.0)));
}

// A mark's log-likelihood ratio when its strength is only roughly known: `ratioAt(snr)`
// averaged over strengths around the estimate. A fade may have taken the mark down to a
// quarter (6 dB) or a sixteenth (12 dB, near a spin-fading null), or an upswing doubled
// it. A faded mark then reads as uncertain rather than as a sure key-up, so a reading
// through a fade cannot come out sure of itself. Shares: mostly the estimate; the faded
// strengths together a seventh, about the share of a pass that spin or QSB fading spends
// 6 dB or more down.
inline constexpr int kStrengthsAround = 4;
inline constexpr double kStrengthShare[kStrengthsAround] = {0.05, 0.1, 0.75, 0.1};
inline constexpr double kStrengthScale[kStrengthsAround] = {1.0 / 16.0, 0.25, 1.0, 2.0};

// The same, with the ratio at the i-th strength of kStrengthScale given as `ratioOf(i)`.
template <class RatioOf>
double OverStrengthIndices(RatioOf ratioOf) {
    double terms[kStrengthsAround];
    double best = -1e300;
    for (std::size_t i = 0; i < std::size_t(kStrengthsAround); ++i) {
        terms[i] = std::log(kStrengthShare[i]) + ratioOf(i);
        best = std::max(best, terms[i]);
    }
    double sum = 0.0;
    for (double t : terms)
        sum += std::exp(t - best);
    return best + std::log(sum);
}

// `ratioAt(snr)` over the strengths around `snr`.
template <class RatioAt>
double OverStrengths(double snr, RatioAt ratioAt) {
    return OverStrengthIndices([&](std::size_t i) { return ratioAt(kStrengthScale[i] * snr); });
}

inline double RobustMarkRatio(double energy, double snr) {
    return OverStrengths(snr, [&](double s) { return MarkRatio(energy, s); });
}

// How far an element may sit from its place in its character, units: a sixth of a unit,
// about the spread (12 %) of a hand-sent element's length.
inline constexpr double kElementSlackUnits = 1.0 / 6.0;

// Each element of a hand-sent character may start a little early or late against the
// character's nominal pattern, at any step within `reach` either side alike: at each step,
// the log of the mean of exp(`values`) over those places. The mean, not the best: where the
// tone is weak, the best of several noisy places gains each element about a nat, which
// favoured readings with more elements; a dash in a fade was read as a dot, a gap and a
// dot.
inline std::vector<double> ShiftTolerant(const std::vector<double>& values, int reach) {
    std::vector<double> out(values.size());
    const auto n = static_cast<int>(values.size());
    for (int t = 0; t < n; ++t) {
        const int low = std::max(0, t - reach), high = std::min(n - 1, t + reach);
        double best = values[static_cast<std::size_t>(t)];
        for (int d = low; d <= high; ++d)
            best = std::max(best, values[static_cast<std::size_t>(d)]);
        double sum = 0.0;
        for (int d = low; d <= high; ++d)
            sum += std::exp(values[static_cast<std::size_t>(d)] - best);
        out[static_cast<std::size_t>(t)] =
            std::isfinite(best) ? best + std::log(sum / double(high - low + 1)) : best;
    }
    return out;
}

// How many standard deviations of its measure a mark must fall short of the typical mark
// before it counts as faded: noise alone does that about once in 30 000 marks.
inline constexpr double kFarBelowDeviations = 4.0;

// Whether a mark's energy lies far below the typical mark's: under `share` of it, and short
// of it by more than the noise would take a mark (`deviation`: the standard deviation of
// the measure for a mark of typical strength).
inline bool FarBelow(double energy, double typical, double share, double deviation) {
    return energy < share * typical && typical - energy > kFarBelowDeviations * deviation;
}

}  // namespace tavo::receiver
