#include "settings/folder_lookup.h"

#include <filesystem>
#include <system_error>

#include "core/ascii_case.h"

namespace tavo::settings {

namespace {

namespace fs = std::filesystem;

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    }
    return true;
}

// The entry of `folder` named `name` in any letter case, or empty when there is none.
fs::path FindEntry(const fs::path& folder, const fs::path& name) {
    std::error_code error;
    if (fs::exists(folder / name, error))
        return name;
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    for (fs::directory_iterator it(listed, error), end; !error && it != end; it.increment(error)) {
        const fs::path entry = it->path().filename();
        if (SameIgnoringAsciiCase(entry.string(), name.string()))
            return entry;
    }
    return {};
}

}  // namespace

std::string MatchFoldersIgnoringCase(const std::string& path) {
    const fs::path original(path);
    const fs::path fileName = original.filename();
    fs::path resolved = original.root_path();
    bool matching = true;
    for (const fs::path& part : original.parent_path().relative_path()) {
        if (matching) {
            const fs::path found = FindEntry(resolved, part);
            matching = !found.empty();
            resolved /= matching ? found : part;
        } else {
            resolved /= part;
        }
    }
    return (resolved / fileName).string();
}

}  // namespace tavo::settings
