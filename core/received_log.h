#pragma once

// The log of what a receiver heard: one new file per listening session, in a chosen
// folder, named for the session's start (UTC) and never overwriting a file already there.
// Each line ends in CR LF and goes to the file at once, so nothing heard is lost when the
// program stops. Lines with a known time carry the stamp `tavo-decode --timestamps` reads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// Whether the file at `path` is named as the receiver names its logs ("tavo-*.txt").
bool IsReceivedLogName(std::string_view path);

// One line of a received log as written: "YYYY-MM-DD hh:mm:ss " when `utcMs` is known,
// then `line`, then CR LF.
std::string ReceivedLogLine(std::optional<std::int64_t> utcMs, std::string_view line);

class ReceivedLog {
  public:
    // Creates the session's file in `folder` (made when missing), named
    // "tavo-YYYYMMDD-hhmmss.txt" for `startMs` (milliseconds since 1970, UTC), with "-2",
    // "-3" ... added when that name is taken. On failure returns null and sets `error`
    // to a sentence naming the folder and the reason.
    static std::unique_ptr<ReceivedLog> Create(const std::string& folder, std::int64_t startMs,
                                               std::string& error);
    ~ReceivedLog();
    ReceivedLog(const ReceivedLog&) = delete;
    ReceivedLog& operator=(const ReceivedLog&) = delete;

    const std::string& Path() const { return path_; }

    // Writes `line` (no line end), after "YYYY-MM-DD hh:mm:ss " when `utcMs` is known.
    // Returns false and sets `error` when the write failed.
    bool Append(std::optional<std::int64_t> utcMs, std::string_view line, std::string& error);

  private:
    ReceivedLog(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::string path_;
};

}  // namespace tavo
