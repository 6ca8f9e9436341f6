#include "receiver/front_end.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "receiver/receiver_timing.h"

namespace tavo::receiver {

namespace {

// An estimate's weight in the smoothing is its tone's power over the noise, less the
// noise's own 1; one taken in noise alone still counts this much, so that a stretch with
// no tone has a frequency too.
constexpr double kLeastToneWeight = 1e-3;

struct ToneEstimate {
    double hz = 0.0;
    double weight = 0.0;
};

// The frequency `count` estimates around a moment agree on. Each counts by how far its tone
// stood over the noise: one taken in a pause, where the tracker may wander on the noise,
// counts for little against one taken while the tone was keyed. Estimates of another tone
// are left out altogether: the tracker's wandering before it locked on, the tone it moves to
// after the line ends, a single estimate thrown off by a neighbour. What is left are those
// within `lobeHz` of the weighted median. Reorders `estimates`.
double AgreedHz(ToneEstimate* estimates, std::size_t count, double lobeHz) {
    ToneEstimate* const end = estimates + count;
    std::sort(estimates, end,
              [](const ToneEstimate& a, const ToneEstimate& b) { return a.hz < b.hz; });
    double total = 0.0;
    for (const ToneEstimate* e = estimates; e != end; ++e)
        total += e->weight;
    double median = estimates->hz, below = 0.0;
    for (const ToneEstimate* e = estimates; e != end; ++e) {
        below += e->weight;
        if (below >= 0.5 * total) {
            median = e->hz;
            break;
        }
    }
    double hz = 0.0, weights = 0.0;
    for (const ToneEstimate* e = estimates; e != end; ++e) {
        if (std::abs(e->hz - median) <= lobeHz) {
            hz += e->weight * e->hz;
            weights += e->weight;
        }
    }
    return hz / weights;
}

}  // namespace

FrontEnd::FrontEnd(double inputRate)
    : resampler_(inputRate),
      fft_(kFftSize),
      window_(kFftSize),
      ring_(kRingSize, 0.0f),
      spectra_(kSpectrumRing, std::vector<float>(kBins, 0.0f)),
      sum_(kBins, 0.0),
      averaged_(kBins, 0.0),
      windowed_(kFftSize) {
    for (int c = 0; c < kToneCandidates; ++c) {
        candidates_.push_back(Candidate{ToneTracker(kBinHz, kBins, double(kHop) / kWorkRate),
                                        std::vector<TonePoint>(4 * kHalfSmoothing), 0.0});
    }
    for (int n = 0; n < kFftSize; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kFftSize);
        window_[static_cast<std::size_t>(n)] = static_cast<float>(w);
        windowEnergy_ += w * w;
    }
}

void FrontEnd::Feed(const float* samples, std::size_t count, CandidateFrames& out) {
    workSamples_.clear();
    resampler_.Process(samples, count, workSamples_);
    for (float sample : workSamples_)
        TakeWorkSample(sample, out);
}

void FrontEnd::TakeWorkSample(float sample, CandidateFrames& out) {
    ring_[static_cast<std::size_t>(samples_ % kRingSize)] = sample;
    ++samples_;
    if (samples_ >= kFftSize && (samples_ - kFftSize) % kHop == 0) {
        ComputeSpectrum();
        // The moment half an average back now has spectra on both sides.
        if (spectraDone_ > kHalfAverage) {
            Track(spectraDone_ - 1 - kHalfAverage);
            MixReadyBlocks(false, out);
        }
    }
}

// Spectrum s covers the samples from s * kHop on, so it is centred on sample
// s * kHop + kFftSize / 2.
void FrontEnd::ComputeSpectrum() {
    const std::int64_t first = spectraDone_ * kHop;
    for (int n = 0; n < kFftSize; ++n) {
        windowed_[static_cast<std::size_t>(n)] =
            ring_[static_cast<std::size_t>((first + n) % kRingSize)] *
            window_[static_cast<std::size_t>(n)];
    }
    std::vector<float>& power = spectra_[static_cast<std::size_t>(spectraDone_ % kSpectrumRing)];
    fft_.Power(windowed_.data(), power.data());
    for (int k = 0; k < kBins; ++k)
        sum_[static_cast<std::size_t>(k)] += power[static_cast<std::size_t>(k)];
    ++spectraDone_;
}

void FrontEnd::Track(std::int64_t spectrum) {
    while (averageFrom_ < spectrum - kHalfAverage) {
        const std::vector<float>& old =
            spectra_[static_cast<std::size_t>(averageFrom_ % kSpectrumRing)];
        for (int k = 0; k < kBins; ++k)
            sum_[static_cast<std::size_t>(k)] -= old[static_cast<std::size_t>(k)];
        ++averageFrom_;
    }
    const double count = double(spectraDone_ - averageFrom_);
    for (int k = 0; k < kBins; ++k)
        averaged_[static_cast<std::size_t>(k)] =
            std::max(0.0, sum_[static_cast<std::size_t>(k)]) / count;
    windowSpectra_.clear();
    for (std::int64_t j = averageFrom_; j < spectraDone_; ++j)
        windowSpectra_.push_back(&spectra_[static_cast<std::size_t>(j % kSpectrumRing)]);
    // Each candidate keeps clear of the bins the others follow, unless its own tone there
    // stands out more; the first wins a tie, as a receiver of one tone would.
    for (std::size_t c = 0; c < candidates_.size(); ++c) {
        claimed_.clear();
        for (std::size_t other = 0; other < candidates_.size(); ++other) {
            if (other != c && candidates_[other].tracker.HoldsTone())
                claimed_.push_back(candidates_[other].tracker.Claim(kHalfAverage));
        }
        Candidate& candidate = candidates_[c];
        candidate.tones[static_cast<std::size_t>(spectrum) % candidate.tones.size()] =
            candidate.tracker.Update(averaged_, windowSpectra_,
                                     static_cast<int>(spectrum - averageFrom_), claimed_, c == 0);
    }
    tracked_ = spectrum + 1;
}

TonePoint FrontEnd::SmoothedTone(const Candidate& candidate, std::int64_t spectrum) const {
    const std::vector<TonePoint>& tones = candidate.tones;
    const std::int64_t first = std::max<std::int64_t>(0, spectrum - kHalfSmoothing);
    const std::int64_t last = std::min(tracked_ - 1, spectrum + kHalfSmoothing);
    TonePoint tone = tones[static_cast<std::size_t>(spectrum) % tones.size()];
    std::array<ToneEstimate, 2 * kHalfSmoothing + 1> around{};
    std::size_t count = 0;
    for (std::int64_t j = first; j <= last; ++j) {
        const TonePoint& point = tones[static_cast<std::size_t>(j) % tones.size()];
        around[count++] = {point.hz, std::max(point.peakRatio - 1.0, kLeastToneWeight)};
    }
    if (count > 0)
        tone.hz = AgreedHz(around.data(), count, kToneLobeBins * kBinHz);
    return tone;
}

void FrontEnd::MixReadyBlocks(bool inputEnded, CandidateFrames& out) {
    // Spectrum s is centred on the start of block s + kFftSize / 2 / kHop; the blocks
    // before the first centre take the first tone found.
    constexpr std::int64_t kCentreBlocks = kFftSize / 2 / kHop;
    const std::int64_t settled = inputEnded ? tracked_ - 1 : tracked_ - 1 - kHalfSmoothing;
    while (settled >= 0 && blocksMixed_ <= settled + kCentreBlocks) {
        const std::int64_t spectrum = std::max<std::int64_t>(0, blocksMixed_ - kCentreBlocks);
        if (!MixBlock(blocksMixed_, spectrum, out))
            return;  // a part block at the end of the input
    }
}

bool FrontEnd::MixBlock(std::int64_t block, std::int64_t spectrum, CandidateFrames& out) {
    for (std::size_t c = 0; c < candidates_.size(); ++c) {
        Candidate& candidate = candidates_[c];
        const TonePoint tone =
            spectrum >= 0 ? SmoothedTone(candidate, spectrum) : candidate.tracker.Last();
        MixCandidate(block, candidate, tone, out[c]);
    }
    // A part block at the end of the input gives its whole frames only.
    const bool whole = block * kHop + kHop <= samples_;
    if (whole)
        ++blocksMixed_;
    return whole;
}

void FrontEnd::MixCandidate(std::int64_t block, Candidate& candidate, const TonePoint& tone,
                            std::vector<BasebandFrame>& out) {
    // Noise of power P per bin in the windowed spectrum is P / windowEnergy per sample;
    // a frame sums kFrameSamples of them.
    const double noisePerFrame = tone.noisePerBin / windowEnergy_ * kFrameSamples;
    const double scale = noisePerFrame > 0.0 ? 1.0 / std::sqrt(noisePerFrame) : 0.0;
    const double step = tone.hz / kWorkRate;
    const std::int64_t first = block * kHop;
    for (int frame = 0; frame < kHop / kFrameSamples; ++frame) {
        const std::int64_t start = first + frame * kFrameSamples;
        if (start + kFrameSamples > samples_)
            return;
        double re = 0.0, im = 0.0;
        // The oscillator turns by `step` cycles a sample; start each frame from the exact
        // phase and rotate within it.
        const double angle = -2.0 * std::numbers::pi * candidate.phase;
        double c = std::cos(angle), s = std::sin(angle);
        const double dc = std::cos(2.0 * std::numbers::pi * step);
        const double ds = -std::sin(2.0 * std::numbers::pi * step);
        for (int n = 0; n < kFrameSamples; ++n) {
            const double x = ring_[static_cast<std::size_t>((start + n) % kRingSize)];
            re += x * c;
            im += x * s;
            const double nc = c * dc - s * ds;
            s = c * ds + s * dc;
            c = nc;
        }
        candidate.phase = std::fmod(candidate.phase + step * kFrameSamples, 1.0);
        out.push_back(
            {std::complex<float>(static_cast<float>(re * scale), static_cast<float>(im * scale)),
             static_cast<float>(tone.hz), static_cast<float>(tone.peakRatio)});
    }
}

void FrontEnd::Finish(CandidateFrames& out) {
    // The last moments are tracked from the spectra that reach them.
    while (tracked_ < spectraDone_)
        Track(tracked_);
    MixReadyBlocks(true, out);
    // Samples after the last spectrum's centre take its tone.
    while (blocksMixed_ * kHop + kFrameSamples <= samples_) {
        if (!MixBlock(blocksMixed_, tracked_ - 1, out))
            break;  // a part block: its whole frames are out
    }
}
}  // namespace tavo::receiver
