#pragma once

// Buffered output to a file descriptor that notices a reader that went away.

#include <string>

#include "cli/byte_buffer.h"

namespace tavo::cli {

class OutputStream {
  public:
    explicit OutputStream(int fd) : fd_(fd) {}

    // The buffer to append to; Flush or FlushIfLarge passes it on.
    ByteBuffer& Buffer() { return buffer_; }

    // Writes what is buffered. Returns false when writing failed: see ReaderGone and
    // Error.
    bool Flush();

    // Flushes once enough has gathered to make a write worthwhile.
    bool FlushIfLarge() { return buffer_.Size() < kFlushSize || Flush(); }

    // The reader closed the pipe (as `| head` does): not an error, just the end.
    bool ReaderGone() const { return readerGone_; }

    // The system's reason for a failed write other than a closed pipe.
    const std::string& Error() const { return error_; }

  private:
    static constexpr std::size_t kFlushSize = 64 * 1024;

    int fd_;
    ByteBuffer buffer_;
    bool readerGone_ = false;
    std::string error_;
};

}  // namespace tavo::cli
