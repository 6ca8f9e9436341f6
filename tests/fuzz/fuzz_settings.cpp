// conf.ini's line rules over any bytes: values come out upper-cased and trimmed, and a
// file with a line end added behaves as without it.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const tavo::settings::SettingsEffect effect = tavo::settings::ParseSettings(bytes);
    if (effect.imagePath) {
        const std::string& path = *effect.imagePath;
        for (char c : path) {
            if ((c >= 'a' && c <= 'z') || c == '\r' || c == '\n')
                std::abort();
        }
        if (!path.empty() && (path.front() == ' ' || path.back() == ' '))
            std::abort();
    }
    const tavo::settings::SettingsEffect ended = tavo::settings::ParseSettings(bytes + "\r\n");
    if (ended.imagePath != effect.imagePath ||
        ended.screenshotButtonShown != effect.screenshotButtonShown) {
        std::abort();
    }
    return 0;
}
