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
    std::vector<std::string> files;  // as named: logs, recordings and folders, in order
    std::string file;                // the one input of a run; empty or "-": standard input
    bool help = false;
    bool version = false;

    // For recordings.
    double rawRate = 0.0;         // --raw: raw 16-bit mono samples at this rate; 0: off
    std::string start;            // --start: the recording's UTC start, as given
    double minConfidence = -1.0;  // --min-confidence; negative: the receiver's default
    bool text = false;            // --text: heard lines instead of records

    // Sharing frames with a SiDS telemetry server (SatNOGS DB by default).
    bool submit = false;          // --submit, or --submit-dry-run
    bool submitDryRun = false;    // --submit-dry-run: say what would be sent, send nothing
    std::string submitUrl;        // --submit-url; empty: SatNOGS DB
    double submitTimeout = 20.0;  // --submit-timeout, seconds per request
    std::string callsign;         // --callsign; empty: conf.ini's CALLSIGN
    std::optional<double> latitude, longitude;  // --latitude, --longitude, degrees
    std::string noradId;                        // --norad-id; empty: conf.ini's NORAD_ID

    // For several files or folders.
    int jobs = 0;             // --jobs: recordings decoded at once; 0: one per core
    bool quiet = false;       // --quiet: nothing on standard error but problems
    std::string summaryPath;  // --summary: the closing summary as JSON in this file

    bool ReadsStandardInput() const { return file.empty() || file == "-"; }
};

inline constexpr const char* kUsage =
    "usage: tavo-decode [--format csv|json] [--follow] [--timestamps] [FILE]\n"
    "       tavo-decode [--format csv|json | --text] [--start TIME] [--min-confidence P]\n"
    "                   [--raw RATE] RECORDING\n"
    "       tavo-decode [--format csv|json] [--timestamps] [--min-confidence P]\n"
    "                   [--jobs N] [--quiet] [--summary FILE] FILE|FOLDER...\n"
    "       add [--submit | --submit-dry-run] [--submit-url URL] [--submit-timeout S]\n"
    "           [--callsign CALL] [--latitude DEG] [--longitude DEG] [--norad-id N]";

struct ParsedOptions {
    std::optional<Options> options;  // empty on a usage error
    std::string error;               // what was wrong, for the message
};

// Reads the arguments after the program name. Every option with a value takes it as the
// next argument or after '=' (--raw 48000, --raw=48000).
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// What is wrong with `options` for several inputs (several files, or a folder), or empty
// when nothing is.
std::string SeveralInputsProblem(const Options& options);

// The text printed for --help.
std::string HelpText();

}  // namespace tavo::cli
