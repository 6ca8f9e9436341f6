#include "settings/settings_file.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/ascii_case.h"
#include "core/line_end.h"
#include "core/line_splitter.h"

namespace tavo::settings {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// conf.ini is a few lines long; anything far larger is no settings file.
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string UpperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = UpperAscii(c);
    return upper;
}

// A number of degrees within +-limit, the whole value being the number.
std::optional<double> Degrees(std::string_view value, double limit) {
    const std::string text(value);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(std::fabs(number) <= limit))
        return std::nullopt;
    return number;
}

void ApplyLine(std::string_view line, SettingsEffect& effect) {
    if (line.empty() || line.front() == '#')
        return;
    const std::string upper = UpperCased(line);
    const std::size_t equals = upper.find('=');
    if (equals == std::string::npos)
        return;
    const std::string_view key = TrimSpaces(std::string_view(upper).substr(0, equals));
    const std::string_view value = TrimSpaces(std::string_view(upper).substr(equals + 1));
    if (key == "IMAGE_PATH") {
        effect.imagePath = std::string(value);
    } else if (key == "SCREENSHOT") {
        effect.screenshotButtonShown = value == "YES";
    } else if (key == "LOG_PATH") {
        effect.logPath = std::string(value);
    } else if (key == "CALLSIGN") {
        effect.callsign = std::string(value);
    } else if (key == "NORAD_ID") {
        effect.noradId = std::string(value);
    } else if (key == "LATITUDE" || key == "LONGITUDE") {
        const double limit = key == "LATITUDE" ? 90.0 : 180.0;
        const std::optional<double> degrees = Degrees(value, limit);
        (key == "LATITUDE" ? effect.latitude : effect.longitude) = degrees;
    } else if (key == "SUBMIT") {
        effect.submit = value == "YES";
    } else if (key == "SUBMIT_URL") {
        // A URL's path is case-sensitive: the value as written. Upper-casing changed no
        // byte's place, so the "=" is where it was.
        // An empty value leaves the default server.
        const std::string_view url = TrimSpaces(line.substr(equals + 1));
        effect.submitUrl = url.empty() ? std::nullopt : std::optional<std::string>(url);
    }
}

// How many of the first `limit` bytes of `bytes` are whole lines: a line the limit cuts
// through is left out rather than applied in part.
std::size_t WholeLinesWithin(std::string_view bytes, std::size_t limit) {
    // A CR at the limit followed by LF still ends its line.
    const std::size_t lastEnd = bytes.substr(0, limit).find_last_of("\r\n");
    return lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
}

// Collects each line whole: settings lines are short.
struct SettingsLines {
    SettingsEffect& effect;
    std::string line;

    const char* ScanLine(const char* p, const char* end) {
        const char* stop = FindLineEnd(p, end);
        line.append(p, stop);
        return stop;
    }
    bool LineEnd() {
        ApplyLine(line, effect);
        line.clear();
        return true;
    }
};

}  // namespace

SettingsEffect ParseSettings(std::string_view bytes) {
    SettingsEffect effect;
    SettingsLines lines{effect, {}};
    LineSplitter splitter;
    splitter.Feed(bytes.data(), bytes.size(), lines);
    splitter.Finish(lines);
    return effect;
}

std::string UserConfigPath() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config) + "/tavo-decoder/conf.ini";
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.config/tavo-decoder/conf.ini"
                                              : std::string();
}

Settings ReadSettings(const std::string& programFolder) {
    Settings settings;
    settings.ImagePath = programFolder + kSeparator;
    settings.ConfigPath = programFolder + kSeparator + "conf.ini";

    std::ifstream file(settings.ConfigPath, std::ios::binary);
    if (!file) {
        // An installed program's folder is not the user's: the user's own conf.ini counts.
        const std::string user = UserConfigPath();
        if (user.empty())
            return settings;
        file.open(user, std::ios::binary);
        if (!file)
            return settings;
        settings.ConfigPath = user;
    }
    // One byte past the limit tells whether the file goes on beyond it.
    std::string bytes;
    bytes.resize(kMaxSettingsBytes + 1);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad())
        return settings;
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaxSettingsBytes)
        bytes.resize(WholeLinesWithin(bytes, kMaxSettingsBytes));

    const SettingsEffect effect = ParseSettings(bytes);
    if (effect.imagePath)
        settings.ImagePath = *effect.imagePath;
    settings.ImagePathSet = effect.imagePath.has_value();
    settings.screenshotButtonShown = effect.screenshotButtonShown;
    if (effect.logPath && !effect.logPath->empty())
        settings.LogPath = *effect.logPath;
    settings.Station = effect;
    settings.Station.imagePath.reset();
    settings.Station.logPath.reset();
    return settings;
}

}  // namespace tavo::settings
