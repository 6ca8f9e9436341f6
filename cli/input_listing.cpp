/*
 * Turns the paths given to a run into a list of files, each classed by its first bytes, not by its
 * name. ListInputs takes the paths in order: a plain path becomes one entry, while a folder goes
 * through ListFolder, which appends to the same list. Both routes use KindOfFile, which reads the
 * head and leaves the verdict to KindOfHead. Read failures travel as text inside the list, so one
 * bad path does not stop the others.
 */
#include "cli/input_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "receiver/audio_source.h"

namespace tavo::cli {

namespace fs = std::filesystem;

InputKind KindOfHead(std::string_view head) {
    // Asked first because a recording's header can hold NUL bytes, as a WAV header does, and the
    // next test would then class it as neither kind.
    if (receiver::LooksLikeRecording(head))
        return InputKind::kRecording;
    if (head.substr(0, kKindHeadBytes).find('\0') != std::string_view::npos)
        return InputKind::kNeither;
    return InputKind::kTextLog;
}

InputKind KindOfFile(const std::string& path, std::string& problem) {
    // O_NONBLOCK: a named pipe among the files must not hold the listing up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem = std::strerror(errno);
        return InputKind::kUnreadable;
    }
    std::string head(kKindHeadBytes, '\0');
    const ssize_t got = ::read(fd, head.data(), head.size());
    // Kept before close, which may change errno.
    const int readError = errno;
    ::close(fd);
    if (got < 0) {
        problem = std::strerror(readError);
        return InputKind::kUnreadable;
    }
    head.resize(static_cast<std::size_t>(got));
    return KindOfHead(head);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

namespace {

std::uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

void ListFolder(const std::string& folder, InputList& list) {
    std::vector<std::string> paths;
    std::error_code error;
    // Links to folders are not followed, so a link back up cannot loop.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    // An error ends the walk, but the paths gathered before it are still listed below.
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            paths.push_back(it->path().string());
    }
    if (error)
        list.problems.push_back("cannot read the folder " + folder + ": " + error.message());
    // Directory order is unspecified; sorting makes the list repeatable.
    std::sort(paths.begin(), paths.end());
    for (std::string& path : paths) {
        ListedFile file;
        file.kind = KindOfFile(path, file.problem);
        // Only kNeither is dropped here. An unreadable file stays in the list, with its reason in
        // `problem`.
        if (file.kind == InputKind::kNeither) {
            ++list.skipped;
            continue;
        }
        file.bytes = SizeOf(path);
        file.path = std::move(path);
        list.files.push_back(std::move(file));
    }
}

}  // namespace

InputList ListInputs(const std::vector<std::string>& named) {
    InputList list;
    for (const std::string& path : named) {
        if (IsFolder(path)) {
            // The list may already hold files from earlier names, so an empty folder shows as an
            // unchanged count.
            const std::size_t before = list.files.size();
            ListFolder(path, list);
            if (list.files.size() == before)
                list.empty.push_back(path);
            continue;
        }
        ListedFile file;
        file.path = path;
        file.kind = KindOfFile(path, file.problem);
        file.bytes = SizeOf(path);
        list.files.push_back(std::move(file));
    }
    return list;
}

}  // namespace tavo::cli
