#pragma once

// tavo-decode as a whole: reads the log named by the options and writes its records.

#include "cli/cli_options.h"

namespace tavo::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadable = 1;
inline constexpr int kExitUsage = 2;

// Runs the decoder with `options` (help and version already handled), writing records to
// `outFd` and messages to `errFd`. Returns the exit status.
int RunDecode(const Options& options, int outFd, int errFd);

// Makes SIGINT and SIGTERM end a run cleanly, with everything printed flushed, and a
// closed output pipe show up as a write error instead of killing the process.
void InstallSignalHandling();

}  // namespace tavo::cli
