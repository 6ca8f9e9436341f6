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

#include <cmath>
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

// How many of `marks` show a fade, each compared with the others within `reach` time
// units.
inline int FadedMarks(const std::vector<MeasuredMark>& marks, double reach) {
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
    int faded = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const MeasuredMark& m = marks[i];
        double frames = 0.0;
        bool fade = false;
        const double local = around(i, -reach, reach, frames);
        if (local > 0.0)
            fade = FarBelow(m.energy, local, kTroughShareOfNeighbours, deviation(local, m.frames));
        for (bool before : {true, false}) {
            if (fade || !(before ? m.quietBefore : m.quietAfter))
                continue;
            // The marks on the side away from the gap.
            const double inner =
                before ? around(i, 0.0, reach, frames) : around(i, -reach, 0.0, frames);
            if (inner > 0.0)
                fade = FarBelow(m.edgeEnergy, inner, kEdgeShareOfNeighbours,
                                deviation(inner, m.edgeFrames));
        }
        faded += fade ? 1 : 0;
    }
    return faded;
}

}  // namespace tavo::receiver
