#pragma once

// Files a station operator may open by mistake, made on the fly for the hostile-input
// tests of the loader, the command line and the window. Sizes stay small enough for CI;
// bench/stress_hostile.sh runs the same kinds at full size.

#include <cstddef>
#include <string>

#include "support/temp_dir.h"

namespace tavo::testing_support {

enum class HostileInput {
    kFolder,          // a folder given as the log
    kMissing,         // a path where nothing is
    kNulBytes,        // a file of NUL bytes
    kNoLineEnd,       // tens of megabytes without a single line end
    kManyShortLines,  // far more than 32,767 short lines, every one a frame
    kHugeLine,        // a line of 10 MB, then one frame line
};

inline constexpr std::size_t kHostileNulBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kHostileNoLineEndBytes = 24 * 1024 * 1024;
inline constexpr std::size_t kHostileShortLines = 1'000'000;
inline constexpr std::size_t kHostileHugeLineBytes = 10 * 1024 * 1024;
// The frame line of the kManyShortLines and kHugeLine files.
inline constexpr const char* kHostileFrameLine = "QZ0SAT ABCDEFGHIJK";

// Makes the input in `dir` and returns its path.
std::string MakeHostileInput(HostileInput kind, const TempDir& dir);

const char* HostileInputName(HostileInput kind);

}  // namespace tavo::testing_support
