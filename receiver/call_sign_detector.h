#pragma once

// Finds the beacon's call sign, QZ0SAT, in the baseband frames, and the keying speed with
// it.
//
// The call sign is a fixed pattern of 43 units of key-down and 34 units of key-up (its
// gaps and a little silence either side). Its matched filter at a given start and speed
// compares the mean energy of the key-down units with that of the key-up units; over 77
// units that comparison stands out of the noise far below the level where single letters
// can be read. Energy in the key-up units counts against a fit, so Morse letters that
// only partly line up with the pattern do not pass for it. The search runs over a grid of speeds
// from 10 to 35 WPM and starts a sixth of a unit apart; a hit is a score over the threshold that no
// neighbour in time or speed beats, refined afterwards to the best speed and frame around it.

#include <cstdint>
#include <vector>

#include "receiver/baseband_history.h"
#include "receiver/zeroed_array.h"

namespace tavo::receiver {

// How well the call-sign pattern fits at one start and speed.
struct CallSignFit {
    double score = 0.0;      // key-down minus key-up mean energy in noise standard errors,
                             // less a penalty for energy in the key-up units
    double markMean = 0.0;   // mean unit energy where the key is down (noise alone: 1)
    double spaceMean = 0.0;  // mean unit energy where it is up

    // A unit's energy over the noise where the key is down.
    double UnitSnr() const { return markMean - spaceMean; }
};

struct CallSignHit {
    std::int64_t start = 0;  // frame where the call sign's first key-down starts
    double unit = 0.0;       // frames per Morse unit
    CallSignFit fit;
};

class CallSignDetector {
  public:
    CallSignDetector();

    // Scores every start and speed the history now allows and appends the hits found.
    void Scan(const BasebandHistory& history, std::vector<CallSignHit>& hits);

    // The fit at one start and speed; the history must hold the frames it needs.
    CallSignFit FitAt(const BasebandHistory& history, std::int64_t start, double unit) const;

    // Frames the fit at `start` and `unit` reaches, from and to.
    std::int64_t FirstFrameNeeded(std::int64_t start, double unit) const;
    std::int64_t EndFrameNeeded(std::int64_t start, double unit) const;

    // Searches finer speeds and starts around a hit.
    CallSignHit Refine(const BasebandHistory& history, const CallSignHit& hit) const;

    // Units from the call sign's first key-down to the end of its last.
    int CallSignUnits() const;

    // The oldest frame a later Scan still reads.
    std::int64_t OldestFrameNeeded() const;

  private:
    // The pattern over the speed grid, the same for every tone searched.
    struct Grid;
    // What a Scan has done at one speed of the grid.
    struct RowProgress {
        std::int64_t scored = 0;     // frames scored so far
        std::int64_t confirmed = 0;  // frames checked for a hit so far
    };

    CallSignFit Fit(const BasebandHistory& history, std::int64_t start,
                    const std::vector<int>& markFrames, const std::vector<int>& spaceFrames,
                    int length) const;
    // Scores the row's starts in [from, to) from the energies kept for its unit length:
    // the fit's score on its stride, 0 elsewhere and where the marks alone show it cannot
    // reach a hit's score (only hits' scores are ever compared).
    void ScoreStarts(std::size_t rowIndex, std::int64_t from, std::int64_t to);
    // Measures the unit energies of the frames the history has newly completed.
    void FillEnergies(const BasebandHistory& history);
    // The ring of unit energies of the grid's `lengthIndex`th unit length; made by FillEnergies.
    double* EnergyRing(std::size_t lengthIndex);

    float ScoreOf(std::size_t rowIndex, std::int64_t frame) const;
    bool IsHit(std::size_t rowIndex, std::int64_t frame) const;

    const Grid* grid_;
    std::vector<RowProgress> progress_;         // by row of the grid
    std::vector<double> markSums_, spaceSums_;  // per start scored, reused
    // Every frame's unit energy at each unit length (frames, rounded) of the grid, kept for
    // the frames the pattern still reaches: all rows of that length read them, and a fit is
    // then sums of numbers already known. One ring a length, one after another; made when
    // first filled: a tone never searched needs none.
    std::vector<std::int64_t> filledTo_;  // by length: energies of frames before this are known
    ZeroedArray<double> energyRings_;
    // Each row's latest scores, a ring a row.
    ZeroedArray<float> scores_;
};

}  // namespace tavo::receiver
