#pragma once

// tavo-decode over several files and folders: one output with the records of every file,
// each starting with the file's path, in the order the files were named (a folder's in
// path order), whatever order they are decoded in. Recordings are decoded side by side;
// a file that cannot be read is reported and the others go on.

#include "cli/cli_options.h"

namespace tavo::cli {

class FrameSharing;

// Decodes every file `options.files` stands for (options that SeveralInputsProblem
// accepts), writing records to `outFd` and
// progress, problems and the closing summary to `errFd` (or the summary to
// --summary's file); frames also go to `sharing` when there is one, in the output's
// order. Returns the exit status: 1 when any file could not be read, after all the rest.
int RunBatchDecode(const Options& options, int outFd, int errFd, FrameSharing* sharing);

}  // namespace tavo::cli
