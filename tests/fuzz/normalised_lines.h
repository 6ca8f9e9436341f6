#pragma once

// A line-splitter sink for the fuzzers: keeps every line's normalised text, as the
// loaders see it.

#include <string>
#include <vector>

#include "core/line_normaliser.h"

struct NormalisedLines {
    tavo::LineNormaliser normaliser;
    std::vector<std::string> lines;
    const char* ScanLine(const char* p, const char* end) {
        return normaliser.AppendUntilLineEnd(p, end);
    }
    bool LineEnd() {
        normaliser.Finish();
        lines.emplace_back(normaliser.Text());
        normaliser.Reset();
        return true;
    }
};
