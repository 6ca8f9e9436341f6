#pragma once

// Flat fading of one signal as the satellite's pass brings it, as a complex gain over time
// (mean power 1 where it is random): slow QSB, Rician or Rayleigh scatter, and the spin
// fading of a tumbling satellite. The kinds multiply; each is off at its default.

#include <complex>
#include <cstdint>
#include <vector>

namespace tavo::testing_support {

struct FadingSettings {
    // Slow QSB: the amplitude swings 1 +- `qsbDepth` at `qsbHz`. 0.6 and 0.15 Hz give
    // 0.4 to 1.6 over about 7 s, as ground reflections and the changing slant range do.
    double qsbDepth = 0.0;
    double qsbHz = 0.15;
    // Scatter: a steady path K times the power of a diffuse one whose Doppler spectrum
    // is Jakes' (U-shaped, out to +-`dopplerSpreadHz`). K = 0 is Rayleigh. VHF/UHF
    // satellite links show K of 3 to 10 and spreads of 0.1 to 1 Hz from ionospheric
    // scintillation and multipath off the ground near the station.
    bool scatter = false;
    double ricianK = 3.0;
    double dopplerSpreadHz = 0.3;
    // Spin: a tumbling satellite turns its antenna's null to us twice a turn, power
    // cos^2 down to `spinNullDb` below the peak, nulls `spinPeriodSeconds` apart. Cubesats
    // tumble with periods of seconds; linear antennas give 15 to 20 dB nulls.
    double spinNullDb = 0.0;
    double spinPeriodSeconds = 5.0;
};

class Fading {
  public:
    Fading(const FadingSettings& settings, std::uint64_t seed);

    // The complex gain at `seconds` from the start.
    std::complex<double> Gain(double seconds) const;

  private:
    FadingSettings settings_;
    double qsbPhase_ = 0.0;
    double spinPhase_ = 0.0;
    double losPhase_ = 0.0;
    // The diffuse path as a sum of sinusoids: each a Doppler shift and a phase.
    std::vector<double> pathHz_, pathPhase_;
};

}  // namespace tavo::testing_support
