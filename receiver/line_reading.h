#pragma once

// What a reader of a whole beacon line (the call sign, the 11 letters and the quiet after
// them) gives: whether it could decide yet, and the frame it read.

#include <cstdint>
#include <string>

namespace tavo::receiver {

struct LineReading {
    bool complete = false;  // enough frames were held to decide
    bool found = false;     // QZ0SAT and 11 letters were read
    std::string letters;
    double confidence = 0.0;    // how sure the reader is of the letters, 0 to 1
    std::int64_t endFrame = 0;  // just after the last letter's last key-down
    double unitSnr = 0.0;       // a unit's energy over the noise, from the marks
};

}  // namespace tavo::receiver
