#pragma once

// conf.ini beside the program: the screenshot folder and whether the screenshot button
// shows. The file is optional and only ever read.

#include <optional>
#include <string>
#include <string_view>

namespace tavo::settings {

// What conf.ini asks for; an empty optional leaves that setting as it is.
struct SettingsEffect {
    std::optional<std::string> imagePath;  // upper-cased, as the whole line is
    std::optional<bool> screenshotButtonShown;
    std::optional<std::string> logPath;  // upper-cased, as the whole line is
    // The station and the satellite, for sharing frames with a telemetry server.
    std::optional<std::string> callsign;
    std::optional<std::string> noradId;
    std::optional<double> latitude;        // only a number from -90 to 90 counts
    std::optional<double> longitude;       // only a number from -180 to 180 counts
    std::optional<bool> submit;            // SUBMIT=YES: the window shares what it hears
    std::optional<std::string> submitUrl;  // SUBMIT_URL as written; none when empty
};

// Applies the line rules to the file's bytes (8-bit text). Lines end at CR LF, CR or LF.
// A line whose first byte is "#" is a comment; an empty line, or one without "=", does
// nothing. Any other line is upper-cased (a to z) and split at its first "=": the key
// before it and the value after it, each without leading and trailing spaces (only
// spaces). IMAGE_PATH sets the screenshot folder prefix; SCREENSHOT shows the button
// when its value is YES and hides it otherwise; LOG_PATH names the folder for the logs of
// what the receiver hears; CALLSIGN, LATITUDE, LONGITUDE, NORAD_ID, SUBMIT and SUBMIT_URL
// set up the sharing of frames. SUBMIT_URL's value alone keeps the letter case it was
// written in. Other keys are ignored; the last line with a key wins.
SettingsEffect ParseSettings(std::string_view bytes);

// The settings in force for a run.
struct Settings {
    std::string ImagePath;   // prefix of screenshot file names, used as it is
    std::string ConfigPath;  // where conf.ini was looked for
    std::optional<bool> screenshotButtonShown;
    std::optional<std::string> LogPath;  // empty optional: the user's documents folder
    bool ImagePathSet = false;           // IMAGE_PATH was given
    SettingsEffect Station;              // the sharing keys as read (paths left out)
};

// Reads conf.ini, at most its first 1 MiB (a line that limit cuts through is not
// applied): the one in `programFolder` when there is one, else the user's
// ($XDG_CONFIG_HOME/tavo-decoder/conf.ini, by default ~/.config/tavo-decoder/conf.ini).
// Without the file, or when it cannot be read, ImagePath
// is the program's folder followed by a separator and the button keeps its state.
Settings ReadSettings(const std::string& programFolder);

// The user's conf.ini, as ReadSettings looks for it; empty without a home folder.
std::string UserConfigPath();

}  // namespace tavo::settings
