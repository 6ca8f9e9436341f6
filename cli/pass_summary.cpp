/*
 * Gathers the tone, speed and signal figures of the written frames and condenses them into medians
 * and a sentence. PassTally keeps every value, since a median cannot be drawn from a running
 * total. Summary works on copies and so can be asked for more than once.
 */
#include "cli/pass_summary.h"

#include <algorithm>

#include "cli/command_basics.h"

namespace tavo::cli {

namespace {

double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    // With an even count this is the upper of the two middle values: for 10, 20, 30, 40 it is
    // index 2, so 30.
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

std::string PassSummary::Sentence() const {
    std::string text = Fixed(seconds, 1) + " s of audio, " + std::to_string(frames) +
                       (frames == 1 ? " frame" : " frames");
    if (frames > 0) {
        text += ", tone " + Fixed(toneHz, 0) + " Hz, " + Fixed(wpm, 1) + " WPM";
    } else {
        text += ", no beacon heard";
    }
    if (belowBar > 0) {
        text += " (" + std::to_string(belowBar) + " more below confidence " +
                Fixed(minConfidence, 2) + ")";
    }
    return text;
}

void PassTally::AddWritten(const receiver::HeardFrame& frame) {
    ++summary_.frames;
    tones_.push_back(frame.toneHz);
    speeds_.push_back(frame.wpm);
    snrs_.push_back(frame.snrDb);
}

PassSummary PassTally::Summary(double seconds) const {
    PassSummary summary = summary_;
    summary.seconds = seconds;
    summary.toneHz = Median(tones_);
    summary.wpm = Median(speeds_);
    summary.snrDb = Median(snrs_);
    return summary;
}

}  // namespace tavo::cli
