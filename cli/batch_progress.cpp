#include "cli/batch_progress.h"

#include <unistd.h>

#include "cli/command_basics.h"

namespace tavo::cli {

namespace {

// The status line is rewritten no more often than this: enough to look alive, and cheap
// on a slow terminal.
constexpr std::chrono::milliseconds kShowEvery{250};
// No time left is shown before this share is done: the first files say little about the
// pace.
constexpr double kShareForEstimate = 0.01;

std::string Duration(double seconds) {
    if (seconds < 90.0)
        return Fixed(seconds, 0) + " s";
    if (seconds < 5400.0)
        return Fixed(seconds / 60.0, 0) + " min";
    return Fixed(seconds / 3600.0, 1) + " h";
}

}  // namespace

BatchProgress::BatchProgress(int errFd, Style style, std::size_t files)
    : errFd_(errFd), style_(style), files_(files) {}

BatchProgress::Style BatchProgress::StyleFor(int errFd, bool quiet) {
    if (quiet)
        return Style::kQuiet;
    return ::isatty(errFd) == 1 ? Style::kStatusLine : Style::kLinePerFile;
}

void BatchProgress::Show(const BatchStanding& standing) {
    if (style_ != Style::kStatusLine)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (lineShown_ && now - shown_ < kShowEvery)
        return;
    shown_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    std::string line = "\r" + std::to_string(standing.filesDone) + " of " + std::to_string(files_) +
                       " files, " + Fixed(standing.audioSeconds / 3600.0, 2) + " h of audio, " +
                       std::to_string(standing.frames) + " frames";
    if (standing.shareDone >= kShareForEstimate) {
        line += ", about " + Duration(elapsed * (1.0 - standing.shareDone) / standing.shareDone) +
                " left";
    }
    line += "\033[K";  // erases what a longer line before left
    [[maybe_unused]] const ssize_t ignored = ::write(errFd_, line.data(), line.size());
    lineShown_ = true;
}

void BatchProgress::FileDone(std::size_t number, const std::string& path,
                             const std::string& sentence) {
    if (style_ != Style::kLinePerFile)
        return;
    WriteMessage(errFd_, "[" + std::to_string(number) + "/" + std::to_string(files_) + "] " + path +
                             ": " + sentence);
}

void BatchProgress::Problem(const std::string& message) {
    ClearLine();
    WriteMessage(errFd_, message);
}

void BatchProgress::Finish() {
    ClearLine();
}

void BatchProgress::ClearLine() {
    if (!lineShown_)
        return;
    const std::string clear = "\r\033[K";
    [[maybe_unused]] const ssize_t ignored = ::write(errFd_, clear.data(), clear.size());
    lineShown_ = false;
}

}  // namespace tavo::cli
