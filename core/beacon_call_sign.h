#pragma once

// The call sign the beacon keys before every frame, as it is written in a log line and
// keyed on the air.

#include <string_view>

namespace tavo {

inline constexpr std::string_view kBeaconCallSign = "QZ0SAT";

}  // namespace tavo
