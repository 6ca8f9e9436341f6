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

// The rows of the speed grid. Each reads the energies of its unit length, rounded to frames.
struct CallSignDetector::Grid {
    struct Row {
        double unit = 0.0;             // frames per unit
        std::size_t energies = 0;      // index of its unit length among `lengths`
        int half = 1;                  // frames either side a hit must beat
        int stride = 1;                // frames between starts tried
        std::vector<int> markFrames;   // frame offsets of the key-down units
        std::vector<int> spaceFrames;  // frame offsets of the key-up units
    };

    std::vector<int> markUnits;   // unit offsets where the key is down
    std::vector<int> spaceUnits;  // unit offsets where it is up
    double standardError = 1.0;   // the fit's, in units of noise energy
    std::vector<Row> rows;
    std::vector<int> lengths;  // the unit lengths the rows read, in frames

    Grid() {
        const CharacterTiming timing = TimingOfWord(kBeaconCallSign);
        std::vector<bool> down(static_cast<std::size_t>(timing.units), false);
        for (const Mark& mark : timing.marks) {
            for (int u = 0; u < mark.length; ++u) {
                down[static_cast<std::size_t>(mark.start + u)] = true;
                markUnits.push_back(mark.start + u);
            }
        }
        for (int u = -kQuietUnits; u < timing.units + kQuietUnits; ++u) {
            if (u < 0 || u >= timing.units || !down[static_cast<std::size_t>(u)])
                spaceUnits.push_back(u);
        }
        standardError = std::sqrt(1.0 / double(markUnits.size()) + 1.0 / double(spaceUnits.size()));
        const double fastest = UnitFrames(kFastestWpm);
        const double ratio = UnitFrames(kSlowestWpm) / fastest;
        for (int i = 0; i < kSpeedRows; ++i) {
            const double unit = fastest * std::pow(ratio, double(i) / (kSpeedRows - 1));
            Row row;
            row.stride = std::max(1, static_cast<int>(unit * kStartStepUnits));
            row.unit = unit;
            row.half = std::max(1, static_cast<int>(std::lround(unit / 2)));
            for (int u : markUnits)
                row.markFrames.push_back(static_cast<int>(std::lround(u * unit)));
            for (int u : spaceUnits)
                row.spaceFrames.push_back(static_cast<int>(std::lround(u * unit)));
            const int length = std::max(1, static_cast<int>(std::lround(unit)));
            if (lengths.empty() || lengths.back() != length)
                lengths.push_back(length);
            row.energies = lengths.size() - 1;
            rows.push_back(std::move(row));
        }
    }
};

CallSignDetector::CallSignDetector() {
    static const Grid grid;
    grid_ = &grid;
    progress_.resize(grid.rows.size());
    filledTo_.resize(grid.lengths.size());
    scores_ = ZeroedArray<float>(grid.rows.size() * kScoreRing);
}

int CallSignDetector::CallSignUnits() const {
    return KeyingOfCallSign().units;
}

std::int64_t CallSignDetector::FirstFrameNeeded(std::int64_t start, double unit) const {
    return start + std::lround(-kQuietUnits * unit);
}

std::int64_t CallSignDetector::EndFrameNeeded(std::int64_t start, double unit) const {
    const int length = std::max(1, static_cast<int>(std::lround(unit)));
    return start + std::lround((CallSignUnits() + kQuietUnits - 1) * unit) + length;
}

CallSignFit CallSignDetector::FitAt(const BasebandHistory& history, std::int64_t start,
                                    double unit) const {
    std::vector<int> markFrames, spaceFrames;
    for (int u : grid_->markUnits)
        markFrames.push_back(static_cast<int>(std::lround(u * unit)));
    for (int u : grid_->spaceUnits)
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

void CallSignDetector::ScoreStarts(std::size_t rowIndex, std::int64_t from, std::int64_t to) {
    const Grid::Row& row = grid_->rows[rowIndex];
    float* scores = scores_.data() + rowIndex * kScoreRing;
    // Only the latest scores are kept, and only they are looked at for hits; older starts
    // could reach past the energies kept.
    from = std::max(from, to - static_cast<std::int64_t>(kScoreRing));
    for (std::int64_t f = from; f < to; ++f)
        scores[static_cast<std::size_t>(f) % kScoreRing] = 0.0f;
    const std::int64_t first = (from + row.stride - 1) / row.stride * row.stride;
    if (first >= to)
        return;
    const auto count = static_cast<std::size_t>((to - first + row.stride - 1) / row.stride);
    const auto stride = static_cast<std::size_t>(row.stride);
    const double* ring = EnergyRing(row.energies);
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
    const double marksNeeded = kHitScore * grid_->standardError * double(row.markFrames.size());
    if (std::none_of(markSums_.begin(), markSums_.end(),
                     [&](double marks) { return marks >= marksNeeded; }))
        return;
    sum(row.spaceFrames, spaceSums_);
    for (std::size_t j = 0; j < count; ++j) {
        const std::int64_t start = first + static_cast<std::int64_t>(j * stride);
        scores[static_cast<std::size_t>(start) % kScoreRing] = static_cast<float>(
            FitOfSums(markSums_[j], row.markFrames.size(), spaceSums_[j], row.spaceFrames.size())
                .score);
    }
}

void CallSignDetector::FillEnergies(const BasebandHistory& history) {
    if (energyRings_.empty())
        energyRings_ = ZeroedArray<double>(grid_->lengths.size() * 2 * kEnergyRing);
    for (std::size_t i = 0; i < grid_->lengths.size(); ++i) {
        const int length = grid_->lengths[i];
        double* ring = EnergyRing(i);
        const std::int64_t end = history.End() - length + 1;
        for (std::int64_t f = std::max(filledTo_[i], history.Begin()); f < end; ++f) {
            const auto at = static_cast<std::size_t>(f) & (kEnergyRing - 1);
            ring[at] = ring[at + kEnergyRing] = history.SpanEnergy(f, length);
        }
        filledTo_[i] = std::max(filledTo_[i], end);
    }
}

double* CallSignDetector::EnergyRing(std::size_t lengthIndex) {
    return energyRings_.data() + lengthIndex * 2 * kEnergyRing;
}

float CallSignDetector::ScoreOf(std::size_t rowIndex, std::int64_t frame) const {
    const std::int64_t scored = progress_[rowIndex].scored;
    if (frame < 0 || frame >= scored || scored - frame > std::int64_t(kScoreRing))
        return 0.0f;
    return scores_[rowIndex * kScoreRing + static_cast<std::size_t>(frame) % kScoreRing];
}

bool CallSignDetector::IsHit(std::size_t rowIndex, std::int64_t frame) const {
    const float score = ScoreOf(rowIndex, frame);
    if (score < kHitScore)
        return false;
    const int half = grid_->rows[rowIndex].half;
    const std::size_t lowRow = rowIndex == 0 ? 0 : rowIndex - 1;
    const std::size_t highRow = std::min(grid_->rows.size() - 1, rowIndex + 1);
    for (std::size_t r = lowRow; r <= highRow; ++r) {
        for (std::int64_t f = frame - half; f <= frame + half; ++f) {
            const float other = ScoreOf(r, f);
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
    const std::vector<Grid::Row>& rows = grid_->rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowProgress& progress = progress_[i];
        progress.scored =
            std::max(progress.scored, history.Begin() - std::lround(-kQuietUnits * rows[i].unit));
        // The starts whose pattern the history now holds to its end.
        const std::int64_t reach = EndFrameNeeded(0, rows[i].unit);
        const std::int64_t to = std::max(progress.scored, history.End() - reach + 1);
        ScoreStarts(i, progress.scored, to);
        progress.scored = to;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowProgress& progress = progress_[i];
        std::int64_t ready = progress.scored;
        if (i > 0)
            ready = std::min(ready, progress_[i - 1].scored);
        if (i + 1 < rows.size())
            ready = std::min(ready, progress_[i + 1].scored);
        // A frame is decided once every neighbour it must beat has been scored.
        const std::int64_t neighbourhood = rows[std::min(i + 1, rows.size() - 1)].half;
        progress.confirmed = std::max(progress.confirmed, ready - std::int64_t(kScoreRing) / 2);
        while (progress.confirmed + neighbourhood < ready) {
            // A tone searched again after a quiet spell has kept only its latest frames:
            // a hit whose call sign began before them cannot be measured any more.
            if (IsHit(i, progress.confirmed) &&
                FirstFrameNeeded(progress.confirmed, rows[i].unit) >= history.Begin()) {
                CallSignHit hit;
                hit.start = progress.confirmed;
                hit.unit = rows[i].unit;
                hit.fit = FitAt(history, hit.start, hit.unit);
                hits.push_back(hit);
            }
            ++progress.confirmed;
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
    for (std::size_t i = 0; i < progress_.size(); ++i)
        oldest = std::min(oldest, FirstFrameNeeded(progress_[i].scored, grid_->rows[i].unit));
    return oldest;
}

}  // namespace tavo::receiver
