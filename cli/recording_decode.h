#pragma once

// tavo-decode on a recording or raw samples: the receiver hears the frames, and they are
// written as records (or as log lines with --text) as soon as each is decoded.

#include "cli/cli_options.h"

namespace tavo::cli {

class FrameSharing;

// Runs the receiver over the recording or raw samples the options name, writing to
// `outFd` and the closing summary and any problem to `errFd`; frames written also go to
// `sharing` when there is one. Returns the exit status.
int RunRecordingDecode(const Options& options, int outFd, int errFd,
                       FrameSharing* sharing = nullptr);

}  // namespace tavo::cli
