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
//
// Several trackers can share one spectrum, each following its own tone: the bins another
// tracker holds are left to it, so a steady carrier or a second station beside the beacon
// takes one tracker and the beacon another.

#include <vector>

namespace tavo::receiver {

// A tone's main lobe in the Hann-windowed spectrum spans this many bins either side: a
// peak further off than that is another tone.
inline constexpr int kToneLobeBins = 2;

// Bins a tracker keeps from the others: its tone's bin and the bins either side that its
// tone covers in the averaged spectrum.
struct ToneClaim {
    int bin = 0;
    int reach = 0;
    double strength = 0.0;  // how far its tone has lately stood out (peak ratio held)
    int strengthBin = 0;    // where the tone stood when it earned that strength

    // The strength that counts at `at`: a strength is earned by one tone and counts only
    // within a lobe of where it was earned.
    double StrengthAt(int at) const;
};

struct TonePoint {
    double hz = 1000.0;
    // Mean noise power per bin next to the tone, in the spectrum's own units.
    double noisePerBin = 0.0;
    // Tone power over noise in the averaged spectrum (about 1 for noise only).
    double peakRatio = 0.0;
};

class ToneTracker {
  public:
    // `binHz`: width of one spectrum bin; `bins`: bins in the spectrum (0 to Nyquist);
    // `spectrumSeconds`: time between two updates.
    ToneTracker(double binHz, int bins, double spectrumSeconds);

    // The averaged spectrum of one moment (`bins` powers) and the single spectra it was
    // averaged from, in time order with `centre` the moment's own; `claimed`: the bins
    // other trackers follow. A tracker keeps clear of the claimed bins, except those of a
    // tone that has stood out more for it than for their claimant; one that `leads` also
    // keeps a tone on a tie.
    // Either way the tone's frequency is measured up to the claimed bins, not into them.
    // Returns the tone there.
    TonePoint Update(const std::vector<double>& averagedPower,
                     const std::vector<const std::vector<float>*>& spectra, int centre,
                     const std::vector<ToneClaim>& claimed, bool leads);

    const TonePoint& Last() const { return last_; }

    // The bin of the tone followed.
    int Bin() const { return bin_; }

    // True while the tone followed stands out of the noise as a tone to lock onto would, or
    // did so moments ago (a pause inside a line of slow keying): only then are its bins kept
    // from the other trackers.
    bool HoldsTone() const;

    // The bins its tone covers: the window's main lobe, widened by the drift over the
    // averaging time of `halfSpan` spectra either side.
    ToneClaim Claim(int halfSpan) const;

  private:
    double Smoothed(const std::vector<double>& power, int bin) const;
    // True when `bin` lies too close to a tone another tracker follows (one that gives way,
    // being on this tracker's own bins, does not count).
    bool Claimed(int bin) const;
    // True when `bin` lies on the same hump of the spectrum as a claimed tone.
    bool OnAnotherHump(const std::vector<double>& power, int bin) const;
    double NoiseAround(const std::vector<double>& power, int bin);
    // Counts the updates since the tone last stood out, and keeps its strength.
    void CountPause(bool jumped);
    // True when this tracker may take `bin` within the reach of `claim`: the tracker whose
    // tone has lately stood out more there does (the leader on a tie). A tone is then never
    // handed from one tracker to another in the middle of a line, nor pushed off by a
    // tracker that holds the skirt beside it, nor by one whose claim has widened over it
    // with the strength of a tone a few bins away.
    bool Outranks(const ToneClaim& claim, int bin) const;
    // The tone's frequency at the centre from the single spectra's peaks near `bin`, or a
    // negative number when too few of them show the tone.
    double FittedHz(const std::vector<const std::vector<float>*>& spectra, int centre, int bin,
                    double noise);

    double binHz_;
    int firstBin_;
    int lastBin_;
    bool locked_ = false;
    int pauseUpdates_;  // updates a tone may pause for and still hold its bins
    int updatesSinceHeard_ = 0;
    double strengthDecay_;  // per update
    double strength_ = 0.0;
    int strengthBin_ = 0;  // where the tone stood when it last raised the strength
    int bin_ = 0;
    double slope_ = 0.0;  // drift, bins per spectrum
    TonePoint last_;
    std::vector<double> scratch_;
    const std::vector<ToneClaim>* claimed_ = nullptr;
    bool leads_ = false;
};

}  // namespace tavo::receiver
