#pragma once

// The command line of tavo-decode.

#include <optional>
#include <string>
#include <vector>

namespace tavo::cli {

enum class OutputFormat { kCsv, kJson };

struct Options {
    OutputFormat format = OutputFormat::kCsv;
    bool follow = false;
    bool timestamps = false;
    std::string file;  // empty or "-": standard input
    bool help = false;
    bool version = false;

    bool ReadsStandardInput() const { return file.empty() || file == "-"; }
};

inline constexpr const char* kUsage =
    "usage: tavo-decode [--format csv|json] [--follow] [--timestamps] [FILE]";

struct ParsedOptions {
    std::optional<Options> options;  // empty on a usage error
    std::string error;               // what was wrong, for the message
};

// Reads the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The text printed for --help.
std::string HelpText();

}  // namespace tavo::cli
