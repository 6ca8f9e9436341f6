/*
 * Writes received lines to a new text file through a plain file descriptor, with no buffer of its
 * own in between. Create finds a free name and hands the open descriptor to a ReceivedLog, which
 * closes it when destroyed. Append formats a line with ReceivedLogLine and pushes the bytes out
 * with WriteAll. System failures are worded from errno.
 */
#include "core/received_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/utc_time.h"

namespace tavo {

namespace {

// "20261213-023015" of "2026-12-13T02:30:15.000Z".
std::string FileStamp(std::int64_t ms) {
    // The cuts below count on IsoTime's fixed columns, which hold for years of four digits.
    const std::string iso = IsoTime(ms);
    return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "-" + iso.substr(11, 2) +
           iso.substr(14, 2) + iso.substr(17, 2);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        // A signal that interrupts the call before a byte is written is no failure; the same bytes
        // are tried again.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        // write may take only part of the bytes: if it takes 30 of 50, the next round offers the
        // last 20.
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

}  // namespace

bool IsReceivedLogName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The two fixed parts take 9 characters, so a longer name has something between them:
    // "tavo-.txt" is refused, "tavo-1.txt" accepted.
    return name.size() > 9 && name.substr(0, 5) == "tavo-" &&
           name.substr(name.size() - 4) == ".txt";
}

std::unique_ptr<ReceivedLog> ReceivedLog::Create(const std::string& folder, std::int64_t startMs,
                                                 std::string& error) {
    namespace fs = std::filesystem;
    std::error_code made;
    // The result is not examined: if the folder cannot be made, the open below fails and gives the
    // reason.
    fs::create_directories(fs::path(folder), made);
    const std::string stem = (fs::path(folder) / ("tavo-" + FileStamp(startMs))).string();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string path =
            stem + (attempt == 1 ? std::string() : "-" + std::to_string(attempt)) + ".txt";
        // O_EXCL: an existing file, or a link planted under the name, is never written.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0)
            return std::unique_ptr<ReceivedLog>(new ReceivedLog(fd, path));
        // Only a taken name is worth another number; another error, such as a missing permission,
        // ends the search at once.
        if (errno != EEXIST) {
            error = "cannot write the received log in " + folder + ": " + std::strerror(errno);
            return nullptr;
        }
    }
    error = "cannot write the received log in " + folder + ": too many logs of this second";
    return nullptr;
}

std::string ReceivedLogLine(std::optional<std::int64_t> utcMs, std::string_view line) {
    std::string text = utcMs ? LogStamp(*utcMs) + " " : std::string();
    text.append(line);
    text += "\r\n";
    return text;
}

ReceivedLog::~ReceivedLog() {
    ::close(fd_);
}

bool ReceivedLog::Append(std::optional<std::int64_t> utcMs, std::string_view line,
                         std::string& error) {
    if (!WriteAll(fd_, ReceivedLogLine(utcMs, line))) {
        error = "cannot write to the received log " + path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tavo
