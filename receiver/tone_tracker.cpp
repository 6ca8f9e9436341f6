#include "receiver/tone_tracker.h"

#include <algorithm>
#include <cmath>

#include "receiver/receiver_timing.h"

namespace tavo::receiver {

namespace {

// A peak this far over the noise (in three bins) is a tone worth locking onto; noise
// alone stays well below it in a half-second average.
constexpr double kAcquireRatio = 1.8;
// Below this the tone is taken as paused: the frequency is held.
constexpr double kHoldRatio = 1.35;
// A paused tone keeps its bins from the other trackers this long. A word gap at 10 WPM
// (0.84 s, more from a slow fist) empties the half-second average for about half a
// second; were the bins given up then, another tracker would take the tone as its next
// letter begins, and a line would be cut between two trackers' frames.
constexpr double kPauseHoldSeconds = 2.0;
// A tone's strength, which decides which of two trackers on the same bins keeps them, is
// its peak ratio held through the pauses, halving each this long: a pause of a word gap
// costs a strong tone little against noise or a neighbour's skirt.
constexpr double kStrengthHalfLifeSeconds = 1.0;
// Another peak must be this much stronger to pull the tracker away from its tone.
constexpr double kSwitchFactor = 2.5;
// How far the tone may move between two spectra (16 ms apart), bins.
constexpr int kFollowBins = 3;
// Noise is measured this many bins either side, leaving out the tone's own bins (its
// main lobe widened by drift over the averaging time).
constexpr int kNoiseReachBins = 26;
constexpr int kToneBins = 5;
// A peak this near a claimed tone is another tone only when the spectrum dips between
// the two to this share of the peak (3 dB): a tone drifting over the averaging time is
// one broad hump, not two, while between two steady tones 50 Hz apart the Hann window
// leaves a dip of some 15 dB.
constexpr int kHumpReachBins = 8;
constexpr double kDipShare = 0.5;
// Nor is a peak this far under a claimed tone within that reach (10 dB): keying splatters
// a strong tone's power over its neighbouring bins, some 13 dB down four bins off with
// ripples deeper than the dip above, and a tracker taking those would push the tone's own
// tracker off it with its claim.
constexpr double kSkirtShare = 0.1;

}  // namespace

ToneTracker::ToneTracker(double binHz, int bins, double spectrumSeconds)
    : binHz_(binHz),
      firstBin_(static_cast<int>(std::ceil(kLowestToneHz / binHz))),
      lastBin_(std::min(bins - 2, static_cast<int>(std::floor(kHighestToneHz / binHz)))),
      pauseUpdates_(static_cast<int>(std::lround(kPauseHoldSeconds / spectrumSeconds))),
      strengthDecay_(std::pow(0.5, spectrumSeconds / kStrengthHalfLifeSeconds)) {
    bin_ = static_cast<int>(1000.0 / binHz);
}

double ToneTracker::Smoothed(const std::vector<double>& power, int bin) const {
    return power[static_cast<std::size_t>(bin - 1)] + power[static_cast<std::size_t>(bin)] +
           power[static_cast<std::size_t>(bin + 1)];
}

double ToneClaim::StrengthAt(int at) const {
    return std::abs(at - strengthBin) <= kToneLobeBins ? strength : 0.0;
}

ToneClaim ToneTracker::Claim(int halfSpan) const {
    return {bin_, kToneLobeBins + static_cast<int>(std::lround(std::abs(slope_) * halfSpan)),
            strength_, strengthBin_};
}

bool ToneTracker::Outranks(const ToneClaim& claim, int bin) const {
    if (std::abs(claim.bin - bin_) > claim.reach)
        return false;  // not on the claimed tone: a tracker takes none from afar
    const ToneClaim own{bin_, kToneLobeBins, strength_, strengthBin_};
    double ours = own.StrengthAt(bin), theirs = claim.StrengthAt(bin);
    if (ours == 0.0 && theirs == 0.0) {
        // Neither tone earned its strength near `bin`: the tones' strengths decide.
        ours = strength_;
        theirs = claim.strength;
    }
    return ours > theirs || (ours == theirs && leads_);
}

bool ToneTracker::HoldsTone() const {
    return locked_ && updatesSinceHeard_ <= pauseUpdates_;
}

bool ToneTracker::OnAnotherHump(const std::vector<double>& power, int bin) const {
    if (claimed_ == nullptr)
        return false;
    for (const ToneClaim& claim : *claimed_) {
        const int other = claim.bin;
        if (Outranks(claim, bin) ||
            std::abs(bin - other) > kHumpReachBins + claim.reach - kToneLobeBins)
            continue;
        const double own = power[static_cast<std::size_t>(bin)];
        if (own < kSkirtShare * power[static_cast<std::size_t>(other)])
            return true;
        double dip = own;
        for (int k = std::min(bin, other) + 1; k < std::max(bin, other); ++k)
            dip = std::min(dip, power[static_cast<std::size_t>(k)]);
        if (dip > kDipShare * own)
            return true;
    }
    return false;
}

bool ToneTracker::Claimed(int bin) const {
    if (claimed_ == nullptr)
        return false;
    for (const ToneClaim& claim : *claimed_) {
        if (!Outranks(claim, bin) && std::abs(bin - claim.bin) <= claim.reach)
            return true;
    }
    return false;
}

double ToneTracker::NoiseAround(const std::vector<double>& power, int bin) {
    scratch_.clear();
    const int low = std::max(firstBin_ - 8, 1);
    const int high = std::min(lastBin_ + 8, static_cast<int>(power.size()) - 1);
    for (int k = std::max(low, bin - kNoiseReachBins); k <= std::min(high, bin + kNoiseReachBins);
         ++k) {
        if (std::abs(k - bin) > kToneBins)
            scratch_.push_back(power[static_cast<std::size_t>(k)]);
    }
    if (scratch_.empty())
        return 0.0;
    auto middle = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 2);
    std::nth_element(scratch_.begin(), middle, scratch_.end());
    return *middle;
}

namespace {

// Peak of a spectrum between bins `low` and `high`, interpolated by a parabola through the
// log powers; returns the bin (with fraction) and the peak power.
std::pair<double, double> InterpolatedPeak(const std::vector<float>& power, int low, int high) {
    int peak = low;
    for (int k = low; k <= high; ++k) {
        if (power[static_cast<std::size_t>(k)] > power[static_cast<std::size_t>(peak)])
            peak = k;
    }
    double offset = 0.0;
    const double left = power[static_cast<std::size_t>(peak - 1)];
    const double centre = power[static_cast<std::size_t>(peak)];
    const double right = power[static_cast<std::size_t>(peak + 1)];
    if (left > 0.0 && centre > 0.0 && right > 0.0) {
        const double a = std::log(left), b = std::log(centre), c = std::log(right);
        const double curvature = a - 2.0 * b + c;
        if (curvature < 0.0)
            offset = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
    }
    return {peak + offset, centre};
}

// A single spectrum's peak counts once it stands this far over the noise.
constexpr double kPeakOverNoise = 4.0;
// Bins searched either side for a single spectrum's peak: the drift over the averaging
// time, and the tone's own width.
constexpr int kFitReachBins = 3;
// Weight of each new drift measurement in the drift kept.
constexpr double kSlopeSmoothing = 0.2;

}  // namespace

double ToneTracker::FittedHz(const std::vector<const std::vector<float>*>& spectra, int centre,
                             int bin, double noise) {
    if (noise <= 0.0)
        return -1.0;
    double sw = 0.0, st = 0.0, sf = 0.0, stt = 0.0, stf = 0.0;
    // The peaks are looked for up to another tracker's bins, not into them.
    int low = bin, high = bin;
    while (low > std::max(firstBin_, bin - kFitReachBins) && !Claimed(low - 1))
        --low;
    while (high < std::min(lastBin_, bin + kFitReachBins) && !Claimed(high + 1))
        ++high;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        const auto [peak, power] = InterpolatedPeak(*spectra[i], low, high);
        const double weight = power / noise - kPeakOverNoise;
        if (weight <= 0.0)
            continue;
        const double t = double(static_cast<int>(i) - centre);
        sw += weight;
        st += weight * t;
        sf += weight * peak;
        stt += weight * t * t;
        stf += weight * t * peak;
    }
    if (sw <= 0.0)
        return -1.0;
    const double meanT = st / sw, meanF = sf / sw;
    const double varT = stt / sw - meanT * meanT;
    // Peaks spread over the window give the drift; peaks bunched on one side of it (around
    // a word gap) would extrapolate wildly, so the drift found before is used then.
    const double spread = double(spectra.size()) / 4.0;
    if (varT >= spread * spread) {
        const double slope = (stf / sw - meanT * meanF) / varT;
        slope_ += kSlopeSmoothing * (slope - slope_);
    }
    return (meanF - slope_ * meanT) * binHz_;
}

TonePoint ToneTracker::Update(const std::vector<double>& power,
                              const std::vector<const std::vector<float>*>& spectra, int centre,
                              const std::vector<ToneClaim>& claimed, bool leads) {
    claimed_ = &claimed;
    leads_ = leads;
    const auto ratioAt = [&](int bin, double noise) {
        return noise > 0.0 ? Smoothed(power, bin) / (3.0 * noise) : 0.0;
    };
    // The strongest bin, and the nearest, that no other tracker holds. A tone newly taken
    // must be a peak (a bin over both its neighbours) on a hump of its own, and a tracker
    // holding no tone keeps off another's hump; a tone already followed may fade into the
    // skirt of its neighbour between letters.
    const bool holding = HoldsTone();
    const auto strongestIn = [&](int low, int high, bool newTone) {
        int best = -1;
        for (int k = std::max(firstBin_, low); k <= std::min(lastBin_, high); ++k) {
            const auto at = static_cast<std::size_t>(k);
            const bool peak =
                !newTone || (power[at] >= power[at - 1] && power[at] >= power[at + 1]);
            if (!peak || (best >= 0 && Smoothed(power, k) <= Smoothed(power, best)))
                continue;
            const bool ownHump = !(newTone || !holding) || !OnAnotherHump(power, k);
            if (ownHump && !Claimed(k))
                best = k;
        }
        return best;
    };
    int strongest = strongestIn(firstBin_, lastBin_, true);
    if (strongest < 0)
        strongest = bin_;
    const double strongestNoise = NoiseAround(power, strongest);
    const double strongestRatio = ratioAt(strongest, strongestNoise);
    const int nearest = strongestIn(bin_ - kFollowBins, bin_ + kFollowBins, false);
    const double nearestNoise = nearest == strongest ? strongestNoise
                                : nearest < 0        ? 0.0
                                                     : NoiseAround(power, nearest);
    const double nearestRatio = nearest < 0 ? 0.0 : ratioAt(nearest, nearestNoise);
    // The noise next to the bin the tracker ends on: measured above for either peak.
    const auto noiseAtBin = [&] {
        return bin_ == strongest ? strongestNoise
               : bin_ == nearest ? nearestNoise
                                 : NoiseAround(power, bin_);
    };

    const int before = bin_;
    if (!locked_) {
        if (strongestRatio >= kAcquireRatio) {
            locked_ = true;
            bin_ = strongest;
        } else {
            bin_ = strongest;  // nothing yet: wander with the strongest noise peak
        }
    } else if (nearest < 0 ||
               (strongestRatio >= kAcquireRatio && strongestRatio > kSwitchFactor * nearestRatio)) {
        bin_ = strongest;
    } else if (nearestRatio >= kHoldRatio) {
        bin_ = nearest;
    } else {
        // Paused: keep the frequency, but measure the noise where the tone is.
        last_.noisePerBin = noiseAtBin();
        last_.peakRatio = ratioAt(bin_, last_.noisePerBin);
        CountPause(false);
        return last_;
    }

    last_.noisePerBin = noiseAtBin();
    const double fitted = FittedHz(spectra, centre, bin_, last_.noisePerBin);
    if (fitted > 0.0) {
        last_.hz = fitted;
    } else {
        // Where between the bins the averaged peak lies: a parabola through the log powers.
        std::vector<float> averaged(power.begin(), power.end());
        last_.hz = InterpolatedPeak(averaged, bin_, bin_).first * binHz_;
    }
    last_.peakRatio = ratioAt(bin_, last_.noisePerBin);
    CountPause(std::abs(bin_ - before) > kFollowBins);
    return last_;
}

void ToneTracker::CountPause(bool jumped) {
    updatesSinceHeard_ = last_.peakRatio >= kAcquireRatio ? 0 : updatesSinceHeard_ + 1;
    if (!HoldsTone() || jumped) {
        strength_ = 0.0;
        return;
    }
    // The strength held belongs to the tone that earned it. A tracker whose tone paused may
    // follow a neighbour's skirt off its bins a step at a time; once it is a lobe away, the
    // strength it holds is not this tone's, and with it the tracker would take the tone from
    // the neighbour's own tracker.
    if (std::abs(bin_ - strengthBin_) > kToneLobeBins)
        strength_ = 0.0;
    strength_ *= strengthDecay_;
    if (last_.peakRatio >= strength_) {
        strength_ = last_.peakRatio;
        strengthBin_ = bin_;
    }
}

}  // namespace tavo::receiver
