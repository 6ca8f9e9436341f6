// tavo-decode: the TAVO beacon decoder for scripts and pipelines.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/decode_command.h"
#include "cli/frame_sharing.h"

// Parses the arguments, answers a help or version request at once, and otherwise decodes to
// standard output with messages on standard error. Signal handling is installed before decoding
// starts. The stop signal is read after RunDecode returns and overrides its status: SIGINT, number
// 2, gives exit code 130.
int main(int argc, char** argv) {
    using namespace tavo::cli;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedOptions parsed = ParseOptions(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "tavo-decode: %s\n%s\n", parsed.error.c_str(), kUsage);
        return kExitUsage;
    }
    if (parsed.options->help) {
        std::fputs(HelpText().c_str(), stdout);
        return kExitOk;
    }
    if (parsed.options->version) {
        std::puts("tavo-decode " TAVO_VERSION);
        return kExitOk;
    }
    InstallSignalHandling();
    const int status = RunDecode(*parsed.options, STDOUT_FILENO, STDERR_FILENO);
    const int stopSignal = SharingStopSignal();
    return stopSignal != 0 ? 128 + stopSignal : status;
}
