#include "upload/live_sender_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace tavo::upload {

namespace {

// "<pid>-<16 hex digits>": unique among the senders of one machine.
std::string NewToken() {
    std::random_device entropy;
    const std::uint64_t random = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
    char text[48];
    std::snprintf(text, sizeof text, "%d-%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(random));
    return text;
}

// Tokens come back from a shared file: only the shape NewToken makes names a path.
bool IsToken(const std::string& token) {
    if (token.empty() || token.size() > 40)
        return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
            return false;
    }
    return true;
}

}  // namespace

LiveSenderMark::LiveSenderMark(const std::string& folder) : folder_(folder) {
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    // A sweeper may take and remove a mark between its making and its locking; the mark
    // is ours once it is locked and still the file at its name.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string token = NewToken();
        const std::string path = folder_ + "/" + token;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            problem_ = "cannot make " + path + ": " + std::strerror(errno);
            return;
        }
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            fd_ = fd;
            token_ = token;
            return;
        }
        ::close(fd);
    }
    problem_ = "cannot make a sender mark in " + folder_;
}

LiveSenderMark::~LiveSenderMark() {
    if (fd_ < 0)
        return;
    ::unlink((folder_ + "/" + token_).c_str());
    ::close(fd_);
}

bool LiveSenderMark::IsGone(const std::string& folder, const std::string& token) {
    if (!IsToken(token))
        return true;
    const std::string path = folder + "/" + token;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (gone)
        ::unlink(path.c_str());  // while locked, so no live sender loses its mark
    ::close(fd);
    return gone;
}

void LiveSenderMark::SweepGone(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (IsToken(name))
            IsGone(folder, name);
    }
}

}  // namespace tavo::upload
