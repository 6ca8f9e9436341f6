/*
 * Builds the URL-encoded form that reports one decoded frame, and the key that identifies it.
 * Station::Problem must come back empty before SidsFormBody is called, since a missing position
 * makes the body's value() calls throw. The form and the key write the time and the frame's bytes
 * the same way, through IsoTime and Hex. Nothing is kept between calls.
 */
#include "upload/sids_report.h"

#include <cmath>
#include <cstdio>

#include "core/utc_time.h"

namespace tavo::upload {

namespace {

// The letter carries the sign, so the number is written without it: -8.65 with 'E' and 'W' gives
// "8.6500W", and zero takes the positive letter.
std::string Degrees(double value, char positive, char negative) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f%c", std::fabs(value),
                  value >= 0.0 ? positive : negative);
    return text;
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char may be negative, which would give a bad table index after the shift.
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

}  // namespace

std::string Station::Problem() const {
    if (callsign.empty())
        return "no station call sign: set --callsign or CALLSIGN in conf.ini";
    if (!IsNoradId(noradId))
        return "no NORAD ID for the satellite: set --norad-id or NORAD_ID in conf.ini";
    if (!latitude || !longitude)
        return "no station position: set --latitude and --longitude, or LATITUDE and "
               "LONGITUDE in conf.ini";
    // Written as a negated in-range test so that NaN, which fails these comparisons, is refused
    // too.
    if (!(*latitude >= -90.0 && *latitude <= 90.0) ||
        !(*longitude >= -180.0 && *longitude <= 180.0))
        return "the station's position is out of range";
    return {};
}

bool IsNoradId(std::string_view text) {
    if (text.empty() || text.size() > 9)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string FormEncoded(std::string_view value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '*') {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            // Other bytes become a percent sign and two hex digits, so a colon in the timestamp is
            // sent as %3A.
            encoded += '%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 15];
        }
    }
    return encoded;
}

std::string SidsFormBody(const Station& station, std::string_view frameText, std::int64_t utcMs) {
    std::string body;
    const auto field = [&body](const char* name, std::string_view value) {
        if (!body.empty())
            body += '&';
        body += name;
        body += '=';
        body += FormEncoded(value);
    };
    field("noradID", station.noradId);
    field("source", station.callsign);
    field("timestamp", IsoTime(utcMs));
    field("frame", Hex(frameText));
    field("locator", "longLat");
    field("longitude", Degrees(station.longitude.value(), 'E', 'W'));
    field("latitude", Degrees(station.latitude.value(), 'N', 'S'));
    field("version", "tavo-decode " TAVO_UPLOAD_VERSION);
    return body;
}

std::string FrameKey(const Station& station, std::string_view frameText, std::int64_t utcMs) {
    // The call sign is left out, so the same frame at the same time gets one key whichever station
    // reports it.
    return station.noradId + " " + IsoTime(utcMs) + " " + Hex(frameText);
}

}  // namespace tavo::upload
