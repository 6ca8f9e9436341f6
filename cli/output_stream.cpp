/*
 * Writes the buffered bytes to the descriptor, carrying on after partial writes and interrupted
 * calls. A failure is final: the pending bytes are dropped, and later calls to Flush return false
 * without writing.
 */
#include "cli/output_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavo::cli {

bool OutputStream::Flush() {
    if (readerGone_ || !error_.empty())
        return false;
    const std::string_view pending = buffer_.View();
    std::size_t written = 0;
    while (written < pending.size()) {
        const ssize_t result = ::write(fd_, pending.data() + written, pending.size() - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            // Seen only when SIGPIPE does not end the process first.
            if (errno == EPIPE) {
                readerGone_ = true;
            } else {
                error_ = std::strerror(errno);
            }
            buffer_.Clear();
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    buffer_.Clear();
    return true;
}

}  // namespace tavo::cli
