#include "cli/time_stamp.h"

namespace tavo::cli {

namespace {

// '9' stands for any digit; every other pattern character must match exactly.
bool Matches(std::string_view text, std::string_view pattern) {
    if (text.size() < pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = text[i];
        if (pattern[i] == '9' ? (c < '0' || c > '9') : c != pattern[i])
            return false;
    }
    return true;
}

}  // namespace

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t TimeStampLength(std::string_view line) {
    for (std::string_view pattern :
         {std::string_view("9999-99-99 99:99:99"), std::string_view("9999-99-99T99:99:99Z")}) {
        if (Matches(line, pattern) && line.size() > pattern.size() &&
            IsBlank(line[pattern.size()])) {
            return pattern.size();
        }
    }
    return 0;
}

}  // namespace tavo::cli
