#pragma once

// Finds the beacon's tone in an averaged power spectrum and follows it as it drifts.
//
// The spectra are averaged over half a second centred on the moment in question, so a
// keyed tone stands out as a peak whatever its keying; that finds the tone's bin. Its exact
// frequency comes from a straight line fitted through the peaks of the single spectra
// around the moment, each weighted by how far it stands over the noise: a drifting tone
// keyed unevenly would pull the averaged peak towards where the key happened to be down,
// but not the line. The tracker stays with its tone unless another peak is much stronger,
// and holds its frequency through the pauses between transmissions.

#include <vector>

namespace tavo::receiver {

struct TonePoint {
    double hz = 1000.0;
    // Mean noise power per bin next to the tone, in the spectrum's own units.
    double noisePerBin = 0.0;
    // Tone power over noise in the averaged spectrum (about 1 for noise only).
    double peakRatio = 0.0;
};

class ToneTracker {
  public:
    // `binHz`: width of one spectrum bin; `bins`: bins in the spectrum (0 to Nyquist).
    ToneTracker(double binHz, int bins);

    // The averaged spectrum of one moment (`bins` powers) and the single spectra it was
    // averaged from, in time order with `centre` the moment's own. Returns the tone there.
    TonePoint Update(const std::vector<double>& averagedPower,
                     const std::vector<const std::vector<float>*>& spectra, int centre);

    const TonePoint& Last() const { return last_; }

  private:
    double Smoothed(const std::vector<double>& power, int bin) const;
    double NoiseAround(const std::vector<double>& power, int bin);
    // The tone's frequency at the centre from the single spectra's peaks near `bin`, or a
    // negative number when too few of them show the tone.
    double FittedHz(const std::vector<const std::vector<float>*>& spectra, int centre, int bin,
                    double noise);

    double binHz_;
    int firstBin_;
    int lastBin_;
    bool locked_ = false;
    int bin_ = 0;
    double slope_ = 0.0;  // drift, bins per spectrum
    TonePoint last_;
    std::vector<double> scratch_;
};

}  // namespace tavo::receiver
