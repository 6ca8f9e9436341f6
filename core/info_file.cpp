#include "core/info_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tavo {

std::string InfoPathFor(std::string_view logPath) {
    const std::size_t lastSeparator = logPath.find_last_of("/\\");
    const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    const std::size_t dot = logPath.find('.', nameStart);
    std::string infoPath(logPath.substr(0, dot));
    infoPath += ".info";
    return infoPath;
}

std::string InfoFileContent() {
    std::string content = "TAVO CW Telemetry Decoder   by the TAVO CW decoder project\r\n";
    content += std::string(53, '=') + "\r\n";
    content += "\r\n";
    return content;
}

std::string WriteInfoFile(const std::string& infoPath) {
    // An existing file is overwritten in place and then cut to length rather than
    // emptied first: the end result is the same three lines, and file systems that
    // flush a file emptied and rewritten (ext4) would make every load wait for the disk.
    errno = 0;
    std::FILE* file = std::fopen(infoPath.c_str(), "r+b");
    if (file == nullptr)
        file = std::fopen(infoPath.c_str(), "wb");
    if (file == nullptr) {
        // A log in a folder the user may not write (an installed example, a shared
        // archive) is read all the same; its info file is simply left out.
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return {};
        return std::strerror(errno);
    }
    const std::string content = InfoFileContent();
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written)
        return std::strerror(writeError != 0 ? writeError : EIO);
    if (!closed)
        return std::strerror(errno != 0 ? errno : EIO);
    std::error_code sizeError;
    if (std::filesystem::file_size(infoPath, sizeError) != content.size() && !sizeError) {
        std::filesystem::resize_file(infoPath, content.size(), sizeError);
    }
    if (sizeError)
        return sizeError.message();
    return {};
}

}  // namespace tavo
