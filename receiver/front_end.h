#pragma once

// The receiver's front end: any-rate samples in, baseband frames of the tracked tones out.
//
// Samples are brought to the work rate, analysed in overlapping spectra to find and follow
// the tones, and mixed down at each tone's frequency into 4 ms frames. Several tones are
// followed at once, the strongest first: a steady carrier or another station may well be
// stronger than the beacon, and which tone carries the beacon is for the call sign to tell. Each
// frame's value is scaled so that noise alone has a mean power of 1: summing frames coherently over
// a Morse unit gives the matched filter of a dot, in units of the noise, however the receiver's AGC
// moves the noise level. The tone at a moment is taken from spectra on both sides of it and its
// frequency smoothed over the moments around it (by how far the tone stood out at each, and
// leaving out another tone's), so a dash keeps its phase from end to end. A steady drift is
// followed without lag where the tone stands out alike on both sides of the moment; near a
// line's ends the weights lean towards the line, and the frequency with them, by a few hertz
// at the steepest Doppler. The frames come out a fixed half second behind the input.

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "receiver/fft.h"
#include "receiver/receiver_timing.h"
#include "receiver/resampler.h"
#include "receiver/tone_tracker.h"

namespace tavo::receiver {

struct BasebandFrame {
    std::complex<float> value;  // noise-normalised: noise alone has E|value|^2 = 1
    float toneHz = 0.0f;        // the tone the frame was mixed down from
    float peakRatio = 0.0f;     // the tone's power over noise in the averaged spectrum
};

// Tones followed at once: the beacon, and room for a carrier and a station or two beside it.
inline constexpr int kToneCandidates = 4;

// The frames of each tone followed; every tone gets the same number of frames.
using CandidateFrames = std::array<std::vector<BasebandFrame>, kToneCandidates>;

class FrontEnd {
  public:
    explicit FrontEnd(double inputRate);

    // Takes the next samples (full scale +-1) and appends the frames they complete.
    void Feed(const float* samples, std::size_t count, CandidateFrames& out);

    // The input has ended: frames for the samples still held come out too.
    void Finish(CandidateFrames& out);

  private:
    static constexpr int kFftSize = 512;
    static constexpr int kHop = 128;         // samples between spectra: four frames
    static constexpr int kHalfAverage = 16;  // spectra either side of the moment
    static constexpr int kRingSize = 8192;   // work-rate samples held
    static constexpr int kSpectrumRing = 2 * kHalfAverage + 4;
    static constexpr int kBins = kFftSize / 2 + 1;
    static constexpr double kBinHz = double(kWorkRate) / kFftSize;
    static constexpr int kHalfSmoothing = 12;  // tone estimates either side averaged

    // One tone followed: its tracker, its latest estimates and its oscillator.
    struct Candidate {
        ToneTracker tracker;
        std::vector<TonePoint> tones;  // ring of the latest tone estimates, one per spectrum
        double phase = 0.0;            // oscillator phase, cycles
    };

    void TakeWorkSample(float sample, CandidateFrames& out);
    void ComputeSpectrum();
    void Track(std::int64_t spectrum);
    // Mixes down every block whose smoothed tones the estimates so far settle.
    void MixReadyBlocks(bool inputEnded, CandidateFrames& out);
    TonePoint SmoothedTone(const Candidate& candidate, std::int64_t spectrum) const;
    // Mixes one block down at each candidate's tone at `spectrum`; false for a part block at
    // the end of the input.
    bool MixBlock(std::int64_t block, std::int64_t spectrum, CandidateFrames& out);
    void MixCandidate(std::int64_t block, Candidate& candidate, const TonePoint& tone,
                      std::vector<BasebandFrame>& out);

    Resampler resampler_;
    Fft fft_;
    std::vector<Candidate> candidates_;
    std::vector<ToneClaim> claimed_;  // the bins the other candidates follow
    std::vector<float> window_;
    double windowEnergy_ = 0.0;  // sum of the squared window

    std::vector<float> ring_;
    std::int64_t samples_ = 0;  // work-rate samples taken

    std::vector<std::vector<float>> spectra_;  // ring of the latest spectra
    std::vector<double> sum_;                  // sum of the spectra in the average
    std::int64_t spectraDone_ = 0;             // spectra computed
    std::int64_t averageFrom_ = 0;             // oldest spectrum in sum_
    std::int64_t tracked_ = 0;                 // spectra whose moment has been tracked
    std::int64_t blocksMixed_ = 0;             // blocks of kHop samples mixed down

    std::vector<double> averaged_;
    std::vector<const std::vector<float>*> windowSpectra_;
    std::vector<float> windowed_;
    std::vector<float> workSamples_;
};

}  // namespace tavo::receiver
