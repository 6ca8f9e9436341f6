#pragma once

// Whether a reading's marks show a fade deep enough to have hidden a mark of their own.
//
// A fade that takes a mark away whole turns one letter into another (H that lost a dot is S)
// and often leaves no trace in the timing: next to a word gap or the quiet around the frame
// a lost mark only makes the quiet longer, and a dash lost between two dots leaves a gap of
// a word's length. What a fade does leave is its slope: the marks next to the lost one are
// weaker than those further from it. So a mark next to a long gap that is much weaker than
// the marks behind it, on the side away from the gap, is evidence of a fade into that gap;
// and a mark much weaker than the marks around it is a fade's trough (or a mark the reading
// made up). Slow fading (QSB) changes the strength over seconds, far slower than a letter,
// and shows neither. Each comparison allows for the noise of the measures.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "receiver/mark_likelihood.h"

namespace tavo::receiver {

// One mark of a reading as measured, in the caller's time units.
struct MeasuredMark {
    double at = 0.0;
    double energy = 0.0;       // over the noise (noise alone: 0), a mean over `frames` measures
    double frames = 1.0;       // measures averaged, each of noise power 1
    bool quietBefore = false;  // a word gap or more comes before it
    bool quietAfter = false;   // one comes after it
    // The same for its part next to that gap: where a fade into the gap shows most.
    double edgeEnergy = 0.0;
    double edgeFrames = 1.0;
};

// A mark next to a long gap weaker than this share of the marks on its other side (2 dB):
// fading slow enough to be safe changes the strength by less over a letter.
inline constexpr double kEdgeShareOfNeighbours = 0.6;
// A mark weaker than this share of the marks around it (6 dB).
inline constexpr double kTroughShareOfNeighbours = 0.25;

// A fade hides a mark only where the tone's amplitude falls to nothing: from a weak mark
// to the nearest place a lost mark could sit (`hideDistance`), it must fall all the way. The fade's
// slope is taken as the steepest rise from the weak mark to the marks around it; the slope between
// marks is a chord, and a null's amplitude falls faster near its bottom than a chord to a mark at
// full strength shows, so the slope is allowed this much more. Spin fading, whose nulls stay 15 to
// 20 dB down and round, leaves its weakest marks clearly above the noise and then shows no such
// fall; a V-shaped null that took a mark does.
inline constexpr double kFadeSlopeMargin = 1.5;
// A rise counts for the slope only beyond this many standard deviations of the difference
// of two measures.
inline constexpr double kSlopeNoiseDeviations = 2.0;
// The nearest a lost dot's centre lies to a mark's, units: half a unit each and the unit
// between.
inline constexpr double kHideUnits = 2.0;

// How many of `marks` show a fade, each compared with the others within `reach` time
// units. `hideDistance`: time units from a mark to the nearest mark that could be lost
// beside it, for a reader that loses a mark only where it sinks into the noise; a reader
// that loses marks well above it (one that cuts the envelope at a share of the marks'
// strength) leaves it infinite, and every weak mark counts.
inline int FadedMarks(const std::vector<MeasuredMark>& marks, double reach,
                      double hideDistance = std::numeric_limits<double>::infinity()) {
    // The mean energy of the marks other than i between at_i + from and at_i + to.
    const auto around = [&](std::size_t i, double from, double to, double& frames) {
        double sum = 0.0, weight = 0.0;
        for (std::size_t j = 0; j < marks.size(); ++j) {
            const double d = marks[j].at - marks[i].at;
            if (j == i || d < from || d > to)
                continue;
            sum += marks[j].energy * marks[j].frames;
            weight += marks[j].frames;
        }
        frames = weight;
        return weight > 0.0 ? sum / weight : -1.0;
    };
    // A mean of n measures of a mark of strength s (noise 1 each) varies by sqrt((1 + 2 s) / n).
    const auto deviation = [](double strength, double frames) {
        return std::sqrt((1.0 + 2.0 * std::max(0.0, strength)) / std::max(1.0, frames));
    };
    const auto amplitude = [](double energy) { return std::sqrt(std::max(0.0, energy)); };
    // The amplitude's measure sqrt(E) varies by sd(E) / (2 sqrt(E)).
    const auto amplitudeDeviation = [](double energy, double frames) {
        return 0.5 * std::sqrt((1.0 + 2.0 * std::max(0.0, energy)) /
                               (std::max(1.0, frames) * std::max(1.0, energy)));
    };
    // Whether the amplitude could fall from `energy`, at mark i, to nothing within
    // hideDistance: the steepest rise to another mark, less what the noise of the two
    // measures makes of it.
    const auto couldHide = [&](std::size_t i, double energy, double frames) {
        if (std::isinf(hideDistance))
            return true;
        double steepest = 0.0;
        for (std::size_t j = 0; j < marks.size(); ++j) {
            const double d = std::abs(marks[j].at - marks[i].at);
            if (j == i || d <= 0.0 || d > reach)
                continue;
            const double noise = std::hypot(amplitudeDeviation(energy, frames),
                                            amplitudeDeviation(marks[j].energy, marks[j].frames));
            const double rise =
                amplitude(marks[j].energy) - amplitude(energy) - kSlopeNoiseDeviations * noise;
            steepest = std::max(steepest, rise / d);
        }
        return amplitude(energy) <= kFadeSlopeMargin * steepest * hideDistance;
    };
    int faded = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const MeasuredMark& m = marks[i];
        double frames = 0.0;
        bool fade = false;
        const double local = around(i, -reach, reach, frames);
        if (local > 0.0)
            fade =
                FarBelow(m.energy, local, kTroughShareOfNeighbours, deviation(local, m.frames)) &&
                couldHide(i, m.energy, m.frames);
        for (bool before : {true, false}) {
            if (fade || !(before ? m.quietBefore : m.quietAfter))
                continue;
            // The marks on the side away from the gap.
            const double inner =
                before ? around(i, 0.0, reach, frames) : around(i, -reach, 0.0, frames);
            if (inner > 0.0)
                fade = FarBelow(m.edgeEnergy, inner, kEdgeShareOfNeighbours,
                                deviation(inner, m.edgeFrames)) &&
                       couldHide(i, m.edgeEnergy, m.edgeFrames);
        }
        faded += fade ? 1 : 0;
    }
    return faded;
}

}  // namespace tavo::receiver
