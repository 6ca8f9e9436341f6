#pragma once

// Recognising the UTC time stamp a station's logger may put before each beacon line.

#include <cstddef>
#include <string_view>

namespace tavo::cli {

// Longest head of a line that decides whether it starts with a time stamp: the stamp
// itself and the white space after it.
inline constexpr std::size_t kTimeStampHead = 21;

// The white space that may follow a time stamp: a space or a tab.
bool IsBlank(char c);

// Length of the time stamp that starts `line` ("YYYY-MM-DD hh:mm:ss", 19 bytes, or
// "YYYY-MM-DDThh:mm:ssZ", 20 bytes) when a space or tab follows it; 0 otherwise.
std::size_t TimeStampLength(std::string_view line);

}  // namespace tavo::cli
