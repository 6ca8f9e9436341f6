/*
 * Finds where a line's leading time stamp ends by trying two fixed patterns in turn.
 */
#include "cli/time_stamp.h"

#include "core/received_stamp.h"

namespace tavo::cli {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t TimeStampLength(std::string_view line) {
    for (std::string_view pattern :
         {std::string_view("9999-99-99 99:99:99"), std::string_view("9999-99-99T99:99:99Z")}) {
        // A stamp that ends the line gives 0, since a blank must follow it.
        if (StartsWithDigitPattern(line, pattern) && line.size() > pattern.size() &&
            IsBlank(line[pattern.size()])) {
            return pattern.size();
        }
    }
    return 0;
}

}  // namespace tavo::cli
