#pragma once

// How far a run over several files has got, on standard error: on a terminal one status
// line rewritten in place (files done of all, hours of audio done, frames so far, time
// left); elsewhere a plain line as each file is done; with --quiet nothing. Problems are
// written through it so they never mix with the status line.

#include <chrono>
#include <cstdint>
#include <string>

namespace tavo::cli {

struct BatchStanding {
    std::size_t filesDone = 0;
    double audioSeconds = 0.0;  // decoded so far, the files in hand included
    std::uint64_t frames = 0;   // heard so far, the files in hand included
    double shareDone = 0.0;     // 0 to 1, of all the files' bytes
};

class BatchProgress {
  public:
    enum class Style { kStatusLine, kLinePerFile, kQuiet };

    BatchProgress(int errFd, Style style, std::size_t files);

    // The style for standard error `errFd`: the status line on a terminal.
    static Style StyleFor(int errFd, bool quiet);

    // Rewrites the status line (at most a few times a second; status-line style only).
    void Show(const BatchStanding& standing);

    // One file is done: `sentence` says what it gave (line-per-file style only).
    void FileDone(std::size_t number, const std::string& path, const std::string& sentence);

    // Writes a problem: always, whatever the style.
    void Problem(const std::string& message);

    // Takes the status line away before the closing summary.
    void Finish();

  private:
    void ClearLine();

    int errFd_;
    Style style_;
    std::size_t files_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
    bool lineShown_ = false;
};

}  // namespace tavo::cli
