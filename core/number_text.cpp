#include "core/number_text.h"

#include <charconv>

namespace tavo {

std::string DoubleText(double value, char decimalSeparator) {
    // to_chars, unlike printf, ignores the C locale: the separator is ours to choose.
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    for (char& c : text) {
        if (c == '.')
            c = decimalSeparator;
    }
    return text;
}

}  // namespace tavo
