#pragma once

// The closing summary of a run over several files: per file, what it was and what it
// gave (frames heard, and for a recording the pass's tone, speed and SNR), and how far
// the run got. As a table for standard error, or as JSON for --summary.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/input_listing.h"
#include "cli/pass_summary.h"

namespace tavo::cli {

struct FileOutcome {
    enum class State {
        kNotReached,  // the run stopped before it
        kDone,
        kUnreadable,  // could not be read, or only in part: see `problem`
        kStopped,     // the run stopped in its middle
    };

    std::string path;
    InputKind kind = InputKind::kNeither;
    State state = State::kNotReached;
    std::string problem;
    std::uint64_t frames = 0;
    PassSummary pass;         // recordings
    std::uint64_t lines = 0;  // text logs: lines read
};

struct BatchOutcome {
    std::vector<FileOutcome> files;  // in the order of the output
    std::uint64_t skipped = 0;       // files in folders that were neither kind
    bool stopped = false;            // Ctrl-C or SIGTERM ended the run early
};

// The table, one line per file and a closing line with the totals, each line ending in LF.
std::string SummaryTable(const BatchOutcome& outcome);

// The same as one JSON object, ending in LF.
std::string SummaryJson(const BatchOutcome& outcome);

// The closing line alone: "40 files: 39 decoded, 1 unreadable; 6.67 h of audio, 80
// frames; 3 skipped in folders (neither a recording nor a text log)".
std::string SummaryTotals(const BatchOutcome& outcome);

}  // namespace tavo::cli
