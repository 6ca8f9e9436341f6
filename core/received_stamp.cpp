/*
 * Recognises the fixed-width stamp at the front of a line by its shape alone: digits are not
 * checked as a date, so month 99 passes.
 */
#include "core/received_stamp.h"

namespace tavo {

bool StartsWithDigitPattern(std::string_view text, std::string_view pattern) {
    if (text.size() < pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = text[i];
        if (pattern[i] == '9' ? (c < '0' || c > '9') : c != pattern[i])
            return false;
    }
    return true;
}

bool StartsWithReceivedStamp(std::string_view line) {
    constexpr std::string_view kPattern = "9999-99-99 99:99:99 ";
    // Keeps the pattern as long as the piece ReceivedStampCutter holds back and cuts off.
    static_assert(kPattern.size() == kReceivedStampLength);
    return StartsWithDigitPattern(line, kPattern);
}

}  // namespace tavo
