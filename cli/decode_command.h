#pragma once

// tavo-decode as a whole: reads the log named by the options and writes its records.

#include "cli/cli_options.h"
#include "cli/command_basics.h"

namespace tavo::cli {

// Runs the decoder with `options` (help and version already handled), writing records to
// `outFd` and messages to `errFd`. Returns the exit status.
int RunDecode(const Options& options, int outFd, int errFd);

}  // namespace tavo::cli
