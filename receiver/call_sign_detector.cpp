#include "receiver/call_sign_detector.h"

#include <algorithm>
#include <cmath>

#include "core/beacon_call_sign.h"
#include "receiver/morse_code.h"
#include "receiver/receiver_timing.h"

namespace tavo::receiver {

namespace {

// Key-up units looked at before and after the call sign.
constexpr int kQuietUnits = 3;
// A fit this many standard errors over noise is a call sign. Noise alone, tried at every
// frame and speed, stays under it for hours.
constexpr double kHitScore = 8.0;
// The key-up units of a real call sign are quiet. Morse text that only partly lines up
// with the pattern puts energy there too; every standard error of it costs this much score.
constexpr double kSpacePenalty = 3.0;
// Speed grid from 35 down to 10 WPM, steps of 2 %: a speed 1 % off moves the pattern's
// ends by a third of a unit.
constexpr int kSpeedRows = 64;
// Starts are tried every sixth of a unit; a hit is refined to the frame later.
constexpr double kStartStepUnits = 1.0 / 6.0;
constexpr std::size_t kScoreRing = 512;
// Unit energies kept per unit length: the pattern with its quiet either side spans 83
// units, 2 490 frames at 10 WPM, and a power of two makes the ring's index a mask. Each
// energy is stored twice, a ring apart, so that any run of frames is read in one piece.
constexpr std::size_t kEnergyRing = 4096;

// The fit from the summed unit energies under the pattern's marks and spaces.
CallSignFit FitOfSums(double marks, std::size_t markCount, double spaces, std::size_t spaceCount) {
    CallSignFit fit;
    fit.markMean = marks / double(markCount);
    fit.spaceMean = spaces / double(spaceCount);
    // Noise alone makes every unit energy exponential with mean and deviation 1.
    const double standardError = std::sqrt(1.0 / double(markCount) + 1.0 / double(spaceCount));
    const double spaceExcess = (fit.spaceMean - 1.0) * std::sqrt(double(spaceCount));
    fit.score = fit.UnitSnr() / standardError - kSpacePenalty * std::max(0.0, spaceExcess);
    return fit;
}

}  // namespace

CallSignDetector::CallSignDetector() {
    const CharacterTiming timing = TimingOfWord(kBeaconCallSign);
    callSignUnits_ = timing.units;
    std::vector<bool> down(static_cast<std::size_t>(timing.units), false);
    for (const Mark& mark : timing.marks) {
        for (int u = 0; u < mark.length; ++u) {
            down[static_cast<std::size_t>(mark.start + u)] = true;
            markUnits_.push_back(mark.start + u);
        }
    }
    for (int u = -kQuietUnits; u < timing.units + kQuietUnits; ++u) {
        if (u < 0 || u >= timing.units || !down[static_cast<std::size_t>(u)])
            spaceUnits_.push_back(u);
    }
    standardError_ = std::sqrt(1.0 / double(markUnits_.size()) + 1.0 / double(spaceUnits_.size()));
    const double fastest = UnitFrames(kFastestWpm);
    const double ratio = UnitFrames(kSlowestWpm) / fastest;
    for (int i = 0; i < kSpeedRows; ++i) {
        const double unit = fastest * std::pow(ratio, double(i) / (kSpeedRows - 1));
        SpeedRow row;
        row.stride = std::max(1, static_cast<int>(unit * kStartStepUnits));
        row.unit = unit;
        row.half = std::max(1, static_cast<int>(std::lround(unit / 2)));
        row.scores.assign(kScoreRing, 0.0f);
        row.length = std::max(1, static_cast<int>(std::lround(unit)));
        for (int u : markUnits_)
            row.markFrames.push_back(static_cast<int>(std::lround(u * unit)));
        for (int u : spaceUnits_)
            row.spaceFrames.push_back(static_cast<int>(std::lround(u * unit)));
        if (energies_.empty() || energies_.back().length != row.length)
            energies_.push_back(UnitEnergies{row.length, 0, {}});
        row.energies = energies_.size() - 1;
        rows_.push_back(std::move(row));
    }
}

std::int64_t CallSignDetector::FirstFrameNeeded(std::int64_t start, double unit) const {
    return start + std::lround(-kQuietUnits * unit);
}

std::int64_t CallSignDetector::EndFrameNeeded(std::int64_t start, double unit) const {
    const int length = std::max(1, static_cast<int>(std::lround(unit)));
    return start + std::lround((callSignUnits_ + kQuietUnits - 1) * unit) + length;
}

CallSignFit CallSignDetector::FitAt(const BasebandHistory& history, std::int64_t start,
                                    double unit) const {
    std::vector<int> markFrames, spaceFrames;
    for (int u : markUnits_)
        markFrames.push_back(static_cast<int>(std::lround(u * unit)));
    for (int u : spaceUnits_)
        spaceFrames.push_back(static_cast<int>(std::lround(u * unit)));
    return Fit(history, start, markFrames, spaceFrames,
               std::max(1, static_cast<int>(std::lround(unit))));
}

CallSignFit CallSignDetector::Fit(const BasebandHistory& history, std::int64_t start,
                                  const std::vector<int>& markFrames,
                                  const std::vector<int>& spaceFrames, int length) const {
    double marks = 0.0;
    for (int offset : markFrames)
        marks += history.SpanEnergy(start + offset, length);
    double spaces = 0.0;
    for (int offset : spaceFrames)
        spaces += history.SpanEnergy(start + offset, length);
    return FitOfSums(marks, markFrames.size(), spaces, spaceFrames.size());
}

void CallSignDetector::ScoreStarts(SpeedRow& row, std::int64_t from, std::int64_t to) {
    // Only the latest scores are kept, and only they are looked at for hits; older starts
    // could reach past the energies kept.
    from = std::max(from, to - static_cast<std::int64_t>(kScoreRing));
    for (std::int64_t f = from; f < to; ++f)
        row.scores[static_cast<std::size_t>(f) % kScoreRing] = 0.0f;
    const std::int64_t first = (from + row.stride - 1) / row.stride * row.stride;
    if (first >= to)
        return;
    const auto count = static_cast<std::size_t>((to - first + row.stride - 1) / row.stride);
    const auto stride = static_cast<std::size_t>(row.stride);
    const double* ring = energies_[row.energies].ring.data();
    // Sums over every start at once, offset by offset: each start's sum is taken in the
    // same order as one at a time would, and the energies are read in runs.
    const auto sum = [&](const std::vector<int>& offsets, std::vector<double>& sums) {
        sums.assign(count, 0.0);
        for (int offset : offsets) {
            const double* run =
                ring + (static_cast<std::size_t>(first + offset) & (kEnergyRing - 1));
            for (std::size_t j = 0; j < count; ++j)
                sums[j] += run[j * stride];
        }
    };
    sum(row.markFrames, markSums_);
    // The score is at most the marks' mean over its standard error, the spaces' energy
    // being at least 0: where noise alone fills the marks, the spaces need no summing.
    const double marksNeeded = kHitScore * standardError_ * double(row.markFrames.size());
    if (std::none_of(markSums_.begin(), markSums_.end(),
                     [&](double marks) { return marks >= marksNeeded; }))
        return;
    sum(row.spaceFrames, spaceSums_);
    for (std::size_t j = 0; j < count; ++j) {
        const std::int64_t start = first + static_cast<std::int64_t>(j * stride);
        row.scores[static_cast<std::size_t>(start) % kScoreRing] = static_cast<float>(
            FitOfSums(markSums_[j], row.markFrames.size(), spaceSums_[j], row.spaceFrames.size())
                .score);
    }
}

void CallSignDetector::FillEnergies(const BasebandHistory& history) {
    for (UnitEnergies& energies : energies_) {
        if (energies.ring.empty())
            energies.ring.assign(2 * kEnergyRing, 0.0);
        const std::int64_t end = history.End() - energies.length + 1;
        for (std::int64_t f = std::max(energies.filledTo, history.Begin()); f < end; ++f) {
            const auto at = static_cast<std::size_t>(f) & (kEnergyRing - 1);
            energies.ring[at] = energies.ring[at + kEnergyRing] =
                history.SpanEnergy(f, energies.length);
        }
        energies.filledTo = std::max(energies.filledTo, end);
    }
}

float CallSignDetector::ScoreOf(const SpeedRow& row, std::int64_t frame) const {
    if (frame < 0 || frame >= row.scored || row.scored - frame > std::int64_t(kScoreRing))
        return 0.0f;
    return row.scores[static_cast<std::size_t>(frame) % kScoreRing];
}

bool CallSignDetector::IsHit(std::size_t rowIndex, std::int64_t frame) const {
    const SpeedRow& row = rows_[rowIndex];
    const float score = ScoreOf(row, frame);
    if (score < kHitScore)
        return false;
    const std::size_t lowRow = rowIndex == 0 ? 0 : rowIndex - 1;
    const std::size_t highRow = std::min(rows_.size() - 1, rowIndex + 1);
    for (std::size_t r = lowRow; r <= highRow; ++r) {
        for (std::int64_t f = frame - row.half; f <= frame + row.half; ++f) {
            const float other = ScoreOf(rows_[r], f);
            // Ties go to the earlier start and the faster speed.
            const bool before = r < rowIndex || (r == rowIndex && f < frame);
            if (other > score || (before && other == score && (r != rowIndex || f != frame)))
                return false;
        }
    }
    return true;
}

void CallSignDetector::Scan(const BasebandHistory& history, std::vector<CallSignHit>& hits) {
    FillEnergies(history);
    for (SpeedRow& row : rows_) {
        row.scored = std::max(row.scored, history.Begin() - std::lround(-kQuietUnits * row.unit));
        // The starts whose pattern the history now holds to its end.
        const std::int64_t reach = EndFrameNeeded(0, row.unit);
        const std::int64_t to = std::max(row.scored, history.End() - reach + 1);
        ScoreStarts(row, row.scored, to);
        row.scored = to;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        SpeedRow& row = rows_[i];
        std::int64_t ready = row.scored;
        if (i > 0)
            ready = std::min(ready, rows_[i - 1].scored);
        if (i + 1 < rows_.size())
            ready = std::min(ready, rows_[i + 1].scored);
        // A frame is decided once every neighbour it must beat has been scored.
        const std::int64_t neighbourhood = rows_[std::min(i + 1, rows_.size() - 1)].half;
        row.confirmed = std::max(row.confirmed, ready - std::int64_t(kScoreRing) / 2);
        while (row.confirmed + neighbourhood < ready) {
            // A tone searched again after a quiet spell has kept only its latest frames:
            // a hit whose call sign began before them cannot be measured any more.
            if (IsHit(i, row.confirmed) &&
                FirstFrameNeeded(row.confirmed, row.unit) >= history.Begin()) {
                CallSignHit hit;
                hit.start = row.confirmed;
                hit.unit = row.unit;
                hit.fit = FitAt(history, hit.start, hit.unit);
                hits.push_back(hit);
            }
            ++row.confirmed;
        }
    }
}

CallSignHit CallSignDetector::Refine(const BasebandHistory& history, const CallSignHit& hit) const {
    CallSignHit best = hit;
    const int half = std::max(1, static_cast<int>(std::lround(hit.unit / 2)));
    for (int step = -4; step <= 4; ++step) {
        const double unit = hit.unit * (1.0 + 0.0025 * step);
        for (std::int64_t start = hit.start - half; start <= hit.start + half; ++start) {
            if (FirstFrameNeeded(start, unit) < history.Begin() ||
                EndFrameNeeded(start, unit) > history.End())
                continue;
            const CallSignFit fit = FitAt(history, start, unit);
            if (fit.score > best.fit.score) {
                best.start = start;
                best.unit = unit;
                best.fit = fit;
            }
        }
    }
    return best;
}

std::int64_t CallSignDetector::OldestFrameNeeded() const {
    std::int64_t oldest = INT64_MAX;
    for (const SpeedRow& row : rows_)
        oldest = std::min(oldest, FirstFrameNeeded(row.scored, row.unit));
    return oldest;
}

}  // namespace tavo::receiver
