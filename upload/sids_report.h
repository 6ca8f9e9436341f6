#pragma once

// One frame as the Simple Downlink Share Convention (SiDS) sends it to a telemetry
// server such as SatNOGS DB: an HTTP POST of form fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo::upload {

// The station and the satellite, as the user sets them.
struct Station {
    std::string callsign;             // the station's call sign (SiDS "source")
    std::optional<double> latitude;   // degrees, north positive
    std::optional<double> longitude;  // degrees, east positive
    std::string noradId;              // the satellite's NORAD catalogue number, digits only

    // Why these cannot be sent, in a sentence naming the missing setting; empty when they
    // can.
    std::string Problem() const;
};

// SatNOGS DB's telemetry endpoint.
inline constexpr const char* kSatnogsTelemetryUrl = "https://db.satnogs.org/api/telemetry/";

// The form body for one frame: noradID, source, timestamp (UTC, "2026-12-13T10:15:07.123Z"),
// frame (the beacon line's ASCII bytes in upper-case hexadecimal), locator ("longLat"),
// longitude ("8.6500E") and latitude ("49.8700N"), and version, URL-encoded. `station`
// must be one without a Problem().
// `frameText` is the beacon line as decoded ("QZ0SAT BCDTMULKCPQ"); `utcMs` is when its
// call sign began, in milliseconds since 1970.
std::string SidsFormBody(const Station& station, std::string_view frameText, std::int64_t utcMs);

// What identifies one frame among everything sent: the satellite, the time and the frame.
std::string FrameKey(const Station& station, std::string_view frameText, std::int64_t utcMs);

// application/x-www-form-urlencoded text of `value`.
std::string FormEncoded(std::string_view value);

// A valid NORAD catalogue number: 1 to 9 digits.
bool IsNoradId(std::string_view text);

}  // namespace tavo::upload
