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
};

// Applies the line rules to the file's bytes (8-bit text). Lines end at CR LF, CR or LF.
// A line whose first byte is "#" is a comment; an empty line, or one without "=", does
// nothing. Any other line is upper-cased (a to z) and split at its first "=": the key
// before it and the value after it, each without leading and trailing spaces (only
// spaces). IMAGE_PATH sets the screenshot folder prefix; SCREENSHOT shows the button
// when its value is YES and hides it otherwise; LOG_PATH names the folder for the logs of
// what the receiver hears. Other keys are ignored; the last line
// with a key wins.
SettingsEffect ParseSettings(std::string_view bytes);

// The settings in force for a run.
struct Settings {
    std::string ImagePath;   // prefix of screenshot file names, used as it is
    std::string ConfigPath;  // where conf.ini was looked for
    std::optional<bool> screenshotButtonShown;
    std::optional<std::string> LogPath;  // empty optional: the user's documents folder
};

// Reads `programFolder`/conf.ini, at most its first 1 MiB; a line that limit cuts through
// is not applied. Without the file, or when it cannot be read, ImagePath
// is the program's folder followed by a separator and the button keeps its state.
Settings ReadSettings(const std::string& programFolder);

}  // namespace tavo::settings
