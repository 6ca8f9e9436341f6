/*
 * Holds the process-wide stop flag that signal handlers set and reading loops poll, with small
 * helpers for messages. StopRequested can turn true only after InstallSignalHandling has run.
 */
#include "cli/command_basics.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace tavo::cli {

namespace {

// This type can be written from a signal handler, and volatile makes polling loops read it afresh.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) {
    stopRequested = 1;
}

}  // namespace

bool StopRequested() {
    return stopRequested != 0;
}

void WriteMessage(int errFd, const std::string& message) {
    // Built first so that a single write carries the whole line.
    const std::string line = "tavo-decode: " + message + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(errFd, line.data(), line.size());
}

void InstallSignalHandling() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns to notice the request
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

std::string InputName(const std::string& file) {
    return file.empty() || file == "-" ? std::string("standard input") : file;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace tavo::cli
