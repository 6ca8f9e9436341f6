/*
 * Converts between UTC time texts and milliseconds since 1970, using its own calendar arithmetic
 * rather than the C library's time zone. Both parsers go through ReadDateTime, which checks the
 * fields and counts days with DaysFromCivil; IsoTime goes the other way through CivilFromDays, and
 * LogStamp trims its result.
 */
#include "core/utc_time.h"

#include <cstdio>

namespace tavo {

namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0: 1 March gives 0, 1 April (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count of 1970-01-01 from 0000-03-01: that date has era 4, yoe 369, doy 306
    // and doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the era's final
    // day: 146096 gives 145999 / 365 = 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the shift to March: January and February go back to the following calendar year.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Reads "YYYY-MM-DD?hh?mm?ss" at `at`, where each ? is one of `separators`; returns the
// milliseconds and the length read.
std::optional<std::pair<std::int64_t, std::size_t>> ReadDateTime(std::string_view text,
                                                                 std::size_t at,
                                                                 std::string_view dateTime,
                                                                 std::string_view timeParts) {
    int year, month, day, hour, minute, second;
    const auto is = [&](std::size_t i, std::string_view allowed) {
        return at + i < text.size() && allowed.find(text[at + i]) != std::string_view::npos;
    };
    // The order matters: the numbers start unset, and a failed step returns before they are used.
    if (!Digits(text, at, 4, year) || !is(4, "-") || !Digits(text, at + 5, 2, month) ||
        !is(7, "-") || !Digits(text, at + 8, 2, day) || !is(10, dateTime) ||
        !Digits(text, at + 11, 2, hour) || !is(13, timeParts) ||
        !Digits(text, at + 14, 2, minute) || !is(16, timeParts) ||
        !Digits(text, at + 17, 2, second))
        return std::nullopt;
    // February has 29 here; the leap year test below narrows it.
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return std::nullopt;
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // A second of 60 is accepted and rolls over: 23:59:60 equals 00:00:00 of the next day.
    return std::pair{((days * 24 + hour) * 60 + minute) * 60000 + second * 1000, std::size_t{19}};
}

}  // namespace

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
    const auto read = ReadDateTime(text, 0, "T ", ":");
    if (!read)
        return std::nullopt;
    std::int64_t ms = read->first;
    std::size_t at = read->second;
    if (at < text.size() && text[at] == '.') {
        ++at;
        // The scale runs 100, 10, 1, 0, so ".5" adds 500 and ".1239" adds 123; digits past the
        // third are read but add nothing.
        int scale = 100;
        const std::size_t digitsFrom = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ms += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == digitsFrom)
            return std::nullopt;
    }
    if (at < text.size() && text[at] == 'Z')
        ++at;
    // Anything left over makes the whole text invalid.
    if (at != text.size())
        return std::nullopt;
    return ms;
}

std::optional<std::int64_t> StartFromFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Tries each position and takes the first valid time; in
    // "satnogs_1234567_2026-12-12T10-15-00.ogg" that is position 16. Folder names were cut off
    // above, so a date there does not count.
    for (std::size_t at = 0; at + 19 <= name.size(); ++at) {
        if (const auto read = ReadDateTime(name, at, "T_", "-:"))
            return read->first;
    }
    return std::nullopt;
}

std::string IsoTime(std::int64_t milliseconds) {
    // Rounds down before 1970 as well: -1 gives day -1 and 86399999 ms within it, so
    // 1969-12-31T23:59:59.999Z.
    const std::int64_t days =
        (milliseconds >= 0 ? milliseconds : milliseconds - 86399999) / 86400000;
    const std::int64_t inDay = milliseconds - days * 86400000;
    const Civil date = CivilFromDays(days);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(inDay / 3600000),
                  static_cast<long long>(inDay / 60000 % 60),
                  static_cast<long long>(inDay / 1000 % 60), static_cast<long long>(inDay % 1000));
    return text;
}

std::string LogStamp(std::int64_t milliseconds) {
    std::string iso = IsoTime(milliseconds);
    // Position 10 holds the 'T' and the first 19 characters end with the seconds, given a
    // four-digit year.
    iso[10] = ' ';
    return iso.substr(0, 19);
}

}  // namespace tavo
