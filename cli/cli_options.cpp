#include "cli/cli_options.h"

namespace tavo::cli {

namespace {

bool SetFormat(const std::string& value, Options& options) {
    if (value == "csv") {
        options.format = OutputFormat::kCsv;
    } else if (value == "json") {
        options.format = OutputFormat::kJson;
    } else {
        return false;
    }
    return true;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool fileGiven = false;
    bool onlyFilesFollow = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = !onlyFilesFollow && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (fileGiven)
                return {std::nullopt, "more than one FILE given"};
            options.file = argument;
            fileGiven = true;
        } else if (argument == "--") {
            onlyFilesFollow = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--follow" || argument == "-f") {
            options.follow = true;
        } else if (argument == "--timestamps") {
            options.timestamps = true;
        } else if (argument == "--format") {
            if (i + 1 == arguments.size())
                return {std::nullopt, "--format needs csv or json"};
            if (!SetFormat(arguments[++i], options)) {
                return {std::nullopt, "unknown format '" + arguments[i] + "' (csv or json)"};
            }
        } else if (argument.rfind("--format=", 0) == 0) {
            const std::string value = argument.substr(9);
            if (!SetFormat(value, options)) {
                return {std::nullopt, "unknown format '" + value + "' (csv or json)"};
            }
        } else {
            return {std::nullopt, "unknown option '" + argument + "'"};
        }
    }
    return {options, {}};
}

std::string HelpText() {
    return std::string(kUsage) +
           "\n\n"
           "Decodes the TAVO satellite's CW telemetry beacon from a log of received lines\n"
           "(FILE, or standard input when FILE is missing or '-') and writes one record per\n"
           "frame line. Lines end at CR LF, CR or LF; lines that are no frame are skipped.\n"
           "\n"
           "  --format csv    RFC 4180 CSV with a header line (the default)\n"
           "  --format json   JSON Lines: one object per frame, with the status texts\n"
           "  --timestamps    take a leading 'YYYY-MM-DD hh:mm:ss' or 'YYYY-MM-DDThh:mm:ssZ'\n"
           "                  time stamp off each line and write it as the first field 'time'\n"
           "  --follow        keep reading as lines are appended to FILE, like tail -f; a\n"
           "                  truncated or replaced file is read again from its start;\n"
           "                  ends on Ctrl-C or SIGTERM\n"
           "  --help          show this text\n"
           "  --version       show the version\n"
           "\n"
           "Exit status: 0 on success, 1 when the input cannot be read, 2 on a usage error.\n";
}

}  // namespace tavo::cli
