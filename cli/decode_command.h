#pragma once

// tavo-decode as a whole: reads the log named by the options and writes its records.

#include <string>

#include "cli/cli_options.h"

namespace tavo::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadable = 1;
inline constexpr int kExitUsage = 2;

// Runs the decoder with `options` (help and version already handled), writing records to
// `outFd` and messages to `errFd`. Returns the exit status.
int RunDecode(const Options& options, int outFd, int errFd);

// True once SIGINT or SIGTERM asked the run to end.
bool StopRequested();

// Writes "tavo-decode: <message>" as a line to `errFd`.
void WriteMessage(int errFd, const std::string& message);

// Makes SIGINT and SIGTERM end a run cleanly, with everything printed flushed, and a
// closed output pipe show up as a write error instead of killing the process.
void InstallSignalHandling();

}  // namespace tavo::cli
