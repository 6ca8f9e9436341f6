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

// The folder in `folder` named `name` in any letter case, or empty when there is none.
// The spelling as written wins; among other spellings the first in byte order does, so
// the choice never depends on the order a file system happens to list its entries in.
fs::path FindFolder(const fs::path& folder, const fs::path& name) {
    std::error_code error;
    if (fs::is_directory(folder / name, error))
        return name;
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    fs::path best;
    for (fs::directory_iterator it(listed, error), end; !error && it != end; it.increment(error)) {
        const fs::path entry = it->path().filename();
        std::error_code typeError;
        if (SameIgnoringAsciiCase(entry.string(), name.string()) && it->is_directory(typeError) &&
            (best.empty() || entry.string() < best.string()))
            best = entry;
    }
    return best;
}

}  // namespace

std::string MatchFoldersIgnoringCase(const std::string& path) {
    const fs::path original(path);
    const fs::path fileName = original.filename();
    fs::path resolved = original.root_path();
    bool matching = true;
    for (const fs::path& part : original.parent_path().relative_path()) {
        if (matching) {
            const fs::path found = FindFolder(resolved, part);
            matching = !found.empty();
            resolved /= matching ? found : part;
        } else {
            resolved /= part;
        }
    }
    return (resolved / fileName).string();
}

}  // namespace tavo::settings
