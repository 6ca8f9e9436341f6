#pragma once

// UTC times: the start of a recording, from --start or from a SatNOGS-style file name, and
// the time texts written for what was heard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// Milliseconds since 1970-01-01T00:00:00Z of "YYYY-MM-DDThh:mm:ss[.fff][Z]" or
// "YYYY-MM-DD hh:mm:ss[.fff]", taken as UTC. Empty when the text is not such a time.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

// The start time a file name holds, as SatNOGS names its recordings
// ("satnogs_1234567_2026-12-12T10-15-00.ogg"); colons in the time work too.
std::optional<std::int64_t> StartFromFileName(std::string_view path);

// "2026-12-12T10:15:07.123Z".
std::string IsoTime(std::int64_t milliseconds);

// "2026-12-12 10:15:07", the stamp `--timestamps` reads (whole seconds, rounded down).
std::string LogStamp(std::int64_t milliseconds);

}  // namespace tavo
