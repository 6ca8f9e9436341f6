#pragma once

// The status panel's texts for one status word.

#include <array>
#include <cstdint>
#include <string>

namespace tavo {

// Index of each text in a status report. Index 5 is unused and always empty.
inline constexpr std::size_t kStatusTextCount = 12;
inline constexpr std::size_t kUnusedStatusIndex = 5;

// Texts 0..4 and 6..11 for `status` (bits read in two's complement):
// 0-3 supply lines (3V3, 5V, 8V, 12V; a set bit means the line is OFF), 4 the satellite
// mode (bits C0), 6-10 the flag lines, 11 battery safety (bit 1). Texts keep their
// trailing spaces exactly as shown on the panel.
std::array<std::string, kStatusTextCount> StatusReport(std::int32_t status);

}  // namespace tavo
