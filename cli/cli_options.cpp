/*
 * Turns the command line into Options, or into a message saying what is wrong with it.
 * ParseOptions rebuilds a C-style argv for getopt_long, checks each value as it is met and returns
 * at the first bad one; combinations of options are checked after the loop, when all are known.
 * SeveralInputsProblem holds the rules for more than one input and can also be called by itself.
 * HelpText describes the same options in prose and has to be kept in step with the option table by
 * hand.
 */
#include "cli/cli_options.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "core/utc_time.h"
#include "receiver/cw_receiver.h"
#include "receiver/receiver_timing.h"
#include "upload/sids_report.h"

namespace tavo::cli {

namespace {

// Returns false for any other word, capitals included, and leaves the format as it was.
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

// A number option's value: the whole text must be the number.
bool ReadNumber(const std::string& text, double& value) {
    // stod throws when the text does not begin with a number or the number does not fit a double.
    // It also stops quietly at the first character it cannot use, so "48000x" gives 48000 with 5
    // of 6 characters used and is refused. It accepts "nan" and "inf" too, which isfinite turns
    // away. value may have been overwritten even when the result is false.
    try {
        std::size_t used = 0;
        value = std::stod(text, &used);
        return used == text.size() && std::isfinite(value);
    } catch (const std::exception&) {
        return false;
    }
}

// More recordings at once than this gains nothing on any machine this runs on, and each
// holds a decoder's memory.
constexpr int kMostJobs = 256;

// %g drops trailing zeros, so a value of 0.25 reads "0.25" in the help, where std::to_string would
// give "0.250000".
std::string DefaultConfidenceText() {
    char text[32];
    std::snprintf(text, sizeof text, "%g", receiver::kDefaultMinConfidence);
    return text;
}

}  // namespace

// Works in three steps: copy the arguments into an argv, let getopt_long go through the options,
// then take what is left as files and check the combinations. When an option is repeated, the
// later value replaces the earlier. getopt_long keeps its position in global variables, so two
// calls must not run at the same time.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    // The option's value when getopt_long returns it; short letters for the short forms.
    enum Key : int {
        kHelp = 'h',
        kFollow = 'f',
        // Options without a short form are numbered from 256, above any character, so they cannot
        // be mistaken for a short letter or for the ':' and '?' that getopt_long returns.
        kVersion = 256,
        kTimestamps,
        kFormat,
        kText,
        kRaw,
        kStart,
        kMinConfidence,
        kSubmit,
        kSubmitDryRun,
        kSubmitUrl,
        kSubmitTimeout,
        kCallsign,
        kLatitude,
        kLongitude,
        kNoradId,
        kJobs,
        kQuiet,
        kSummary,
    };
    // A null third field makes getopt_long return the fourth, which is the Key handled in the
    // switch below. The entry of zeros marks the end of the table and must stay last.
    static const option kOptions[] = {
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {"follow", no_argument, nullptr, kFollow},
        {"timestamps", no_argument, nullptr, kTimestamps},
        {"format", required_argument, nullptr, kFormat},
        {"text", no_argument, nullptr, kText},
        {"raw", required_argument, nullptr, kRaw},
        {"start", required_argument, nullptr, kStart},
        {"min-confidence", required_argument, nullptr, kMinConfidence},
        {"submit", no_argument, nullptr, kSubmit},
        {"submit-dry-run", no_argument, nullptr, kSubmitDryRun},
        {"submit-url", required_argument, nullptr, kSubmitUrl},
        {"submit-timeout", required_argument, nullptr, kSubmitTimeout},
        {"callsign", required_argument, nullptr, kCallsign},
        {"latitude", required_argument, nullptr, kLatitude},
        {"longitude", required_argument, nullptr, kLongitude},
        {"norad-id", required_argument, nullptr, kNoradId},
        {"jobs", required_argument, nullptr, kJobs},
        {"quiet", no_argument, nullptr, kQuiet},
        {"summary", required_argument, nullptr, kSummary},
        {nullptr, 0, nullptr, 0},
    };
    // Finds the long name for a key so that messages can quote it: kJobs gives "--jobs", and 'h'
    // gives "--help" even if -h was typed. The null check skips the end entry, whose name cannot
    // be made into a string. A key that is not in the table is shown as a short letter.
    const auto nameOf = [](int key) {
        for (const option& entry : kOptions) {
            if (entry.name != nullptr && entry.val == key)
                return "--" + std::string(entry.name);
        }
        return std::string("-") + static_cast<char>(key);
    };

    // getopt_long wants a writable argv with the program name first; it may reorder it.
    std::vector<std::string> storage;
    // The strings must all be in place before their addresses are collected below: growing the
    // vector later could move them and leave the pointers in argv dangling.
    storage.reserve(arguments.size() + 1);
    storage.emplace_back("tavo-decode");
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    // The closing null follows the C convention for argv and is not counted in argc.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    Options options;
    optind = 0;  // glibc: start afresh, so the parser can run more than once
    opterr = 0;  // the messages below say it instead
    for (;;) {
        // The leading colon makes a missing value come back as ':' instead of '?', so the two
        // mistakes get different messages. h and f have no colon after them and so take no value.
        // Long names may be shortened as long as they stay unique.
        const int key = getopt_long(argc, argv.data(), ":hf", kOptions, nullptr);
        if (key == -1)
            break;
        // optarg is null after an option without a value, and a string cannot be built from a null
        // pointer.
        const std::string value = optarg != nullptr ? optarg : "";
        double number = 0.0;
        switch (key) {
            // optopt holds the key of the option whose value is missing. --format gets its own
            // message because its two choices can be named.
            case ':':
                if (optopt == kFormat)
                    return {std::nullopt, "--format needs csv or json"};
                return {std::nullopt, nameOf(optopt) + " needs a value"};
            case '?': {
                // An unknown short letter, or else the long option as written.
                const bool shortLetter = optopt != 0 && optopt != kHelp && optopt != kFollow;
                const std::string given =
                    shortLetter ? std::string("-") + static_cast<char>(optopt)
                                : std::string(argv[static_cast<std::size_t>(optind - 1)]);
                const std::size_t equals = given.find('=');
                if (given.rfind("--", 0) == 0 && equals != std::string::npos) {
                    const std::string name = given.substr(0, equals);
                    for (const option& entry : kOptions) {
                        if (entry.name != nullptr && name == "--" + std::string(entry.name))
                            return {std::nullopt, name + " takes no value"};
                    }
                }
                return {std::nullopt, "unknown option '" + given + "'"};
            }
            case kHelp:
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
            case kFollow:
                options.follow = true;
                break;
            case kTimestamps:
                options.timestamps = true;
                break;
            case kFormat:
                if (!SetFormat(value, options))
                    return {std::nullopt, "unknown format '" + value + "' (csv or json)"};
                break;
            case kText:
                options.text = true;
                break;
            case kRaw:
                // The rate must be read before it is compared, and the || keeps that order.
                // ReadNumber has already refused NaN, which would otherwise slip through, since
                // both comparisons are false for it. The same holds for the other number options.
                if (!ReadNumber(value, number) || number < receiver::kLowestInputRate ||
                    number > receiver::kHighestInputRate)
                    return {std::nullopt,
                            "--raw needs a sample rate from " + receiver::InputRateRangeText()};
                options.rawRate = number;
                break;
            case kStart:
                // The time is parsed only to check it; the text itself is kept, and an empty text
                // later stands for no --start.
                if (!ParseUtcTime(value))
                    return {std::nullopt, "--start needs a UTC time such as 2026-12-12T10:15:00Z"};
                options.start = value;
                break;
            case kMinConfidence:
                if (!ReadNumber(value, number) || number < 0.0 || number > 1.0)
                    return {std::nullopt, "--min-confidence needs a number from 0 to 1"};
                options.minConfidence = number;
                break;
            case kSubmit:
                options.submit = true;
                break;
            case kSubmitDryRun:
                // A dry run also switches submit on, so code that tests submit alone sees both
                // cases; submitDryRun has to be looked at before anything is sent.
                options.submit = true;
                options.submitDryRun = true;
                break;
            case kSubmitUrl:
                if (value.rfind("https://", 0) != 0 && value.rfind("http://", 0) != 0)
                    return {std::nullopt, "--submit-url needs an http:// or https:// address"};
                options.submitUrl = value;
                break;
            case kSubmitTimeout:
                if (!ReadNumber(value, number) || number <= 0.0 || number > 600.0)
                    return {std::nullopt, "--submit-timeout needs seconds from 0 to 600"};
                options.submitTimeout = number;
                break;
            case kCallsign:
                // An empty value is possible, as in --callsign= or a shell variable that is not
                // set, and getopt_long does not count it as missing.
                if (value.empty())
                    return {std::nullopt, "--callsign needs the station's call sign"};
                options.callsign = value;
                break;
            case kLatitude:
                // Both ends are allowed, so the poles are valid latitudes; the longitude below
                // likewise accepts both -180 and 180.
                if (!ReadNumber(value, number) || number < -90.0 || number > 90.0)
                    return {std::nullopt, "--latitude needs degrees from -90 (south) to 90"};
                options.latitude = number;
                break;
            case kLongitude:
                if (!ReadNumber(value, number) || number < -180.0 || number > 180.0)
                    return {std::nullopt, "--longitude needs degrees from -180 (west) to 180"};
                options.longitude = number;
                break;
            case kNoradId:
                if (!upload::IsNoradId(value))
                    return {std::nullopt,
                            "--norad-id needs the satellite's NORAD catalogue number"};
                // Kept as the text that was given, not as a number.
                options.noradId = value;
                break;
            case kJobs:
                // The value is read as a double, so it must also equal its own floor: "4" passes,
                // "2.5" does not, and "1e2" is taken as 100. The limits are tested before the cast
                // below, which therefore always fits an int.
                if (!ReadNumber(value, number) || number != std::floor(number) || number < 1 ||
                    number > kMostJobs)
                    return {std::nullopt,
                            "--jobs needs a whole number from 1 to " + std::to_string(kMostJobs)};
                options.jobs = static_cast<int>(number);
                break;
            case kQuiet:
                options.quiet = true;
                break;
            case kSummary:
                if (value.empty())
                    return {std::nullopt, "--summary needs the name of the file to write"};
                options.summaryPath = value;
                break;
            default:
                // Reached only if a key is in the table but has no case above, for instance after
                // adding an option halfway.
                return {std::nullopt, "unknown option '" + nameOf(key) + "'"};
        }
    }
    // The files, from argv as getopt_long reordered it: options first, files after.
    options.files.assign(argv.begin() + optind, argv.begin() + argc);
    // file is filled only for exactly one name. With none or with several it keeps its default,
    // and files is the one to look at.
    if (options.files.size() == 1)
        options.file = options.files.front();
    // These checks wait until the loop is over so that the order of the options does not matter. A
    // rawRate above 0 is what marks --raw as given.
    if (options.follow && options.rawRate > 0.0)
        return {std::nullopt, "--follow reads text logs, not --raw samples"};
    if (options.timestamps && options.rawRate > 0.0)
        return {std::nullopt, "--timestamps reads text logs, not --raw samples"};
    // A single name is not checked here, even if it turns out to be a folder: this function does
    // not look at the file system.
    if (options.files.size() > 1) {
        if (std::string problem = SeveralInputsProblem(options); !problem.empty())
            return {std::nullopt, std::move(problem)};
    }
    // An empty message goes with filled options; each error above returns the reverse, a message
    // and no options.
    return {options, {}};
}

// Returns the first reason why these options cannot go with several inputs, or an empty string
// when they can. It looks only at the options and the names and opens nothing.
std::string SeveralInputsProblem(const Options& options) {
    // These options concern one input; several files are decoded each on its own.
    for (const auto& [given, why] : {
             // Each pair holds whether the option was given and the start of its message; the loop
             // adds the common ending. The order decides which is reported: with both --follow and
             // --text the answer is "--follow keeps reading one text log, not several files or a
             // folder".
             std::pair{options.follow, "--follow keeps reading one text log"},
             std::pair{options.rawRate > 0.0, "--raw reads one stream of samples"},
             std::pair{options.text, "--text writes the log lines of one recording"},
             std::pair{!options.start.empty(),
                       "--start gives one recording's start, where several files take theirs "
                       "from their names"},
         }) {
        if (given)
            return std::string(why) + ", not several files or a folder";
    }
    // Only the bare name "-" means standard input, so a file of that name can still be given as
    // "./-".
    for (const std::string& file : options.files) {
        if (file == "-")
            return "standard input ('-') cannot be one of several files or a folder";
    }
    return {};
}

// The range of sample rates and the default confidence are put in from the receiver's own values,
// so they cannot drift from what is checked. Other figures, such as the 20 seconds for
// --submit-timeout, are typed into the text and must be changed here along with the code.
std::string HelpText() {
    // The first piece is made a std::string because + cannot join two plain literals; the
    // neighbouring literals below are joined by the compiler.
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
           "\n"
           "A recording (WAV, FLAC, Ogg Vorbis; any rate from " +
           receiver::InputRateRangeText() +
           " Hz, mono or\n"
           "stereo) is recognised by its content: the receiver finds the beacon's tone and\n"
           "speed by itself and writes each frame it heard, with 'time' and 'offset_s'\n"
           "first and 'tone_hz', 'wpm', 'snr_db' and 'confidence' after the values.\n"
           "\n"
           "  --text          write what was heard as log lines ('YYYY-MM-DD hh:mm:ss QZ0SAT\n"
           "                  ...' when the start is known), which --timestamps reads\n"
           "  --start TIME    the recording's UTC start, e.g. 2026-12-12T10:15:00Z (else\n"
           "                  taken from a SatNOGS-style file name, if it holds one)\n"
           "  --min-confidence P\n"
           "                  write only frames heard with at least this confidence (0 to\n"
           "                  1; " +
           DefaultConfidenceText() +
           " by default)\n"
           "  --raw RATE      read raw signed 16-bit little-endian mono samples at RATE Hz,\n"
           "                  e.g. from an SDR program: rtl_fm ... | tavo-decode --raw 48000 -\n"
           "\n"
           "Several files and folders (read through: every recording and text log in them,\n"
           "told by content, in path order) give one output with the column 'file' first,\n"
           "the path as given, in the order named; recordings are decoded side by side:\n"
           "  --jobs N        recordings decoded at once (one per processor core by default)\n"
           "  --quiet         write nothing on standard error but problems\n"
           "  --summary FILE  write the closing summary (per file: frames heard, tone,\n"
           "                  speed, SNR) as JSON to FILE, not as a table on standard error\n"
           "A file that cannot be read is reported and the others go on. Progress shows on\n"
           "standard error: a status line on a terminal, else a line per file.\n"
           "\n"
           "Sharing frames with the SatNOGS network (SiDS):\n"
           "  --submit        send each frame with a known UTC time (a --timestamps stamp,\n"
           "                  or a recording's time, from --start or the file's name) once\n"
           "                  to SatNOGS DB; frames that cannot be sent now wait in\n"
           "                  ~/.local/share/tavo-decoder and go first on the next run\n"
           "  --submit-dry-run  print what --submit would send, and send nothing\n"
           "  --submit-url URL  another SiDS server\n"
           "  --submit-timeout S  seconds one request may take (20 by default)\n"
           "  --callsign CALL, --latitude DEG, --longitude DEG (north and east positive),\n"
           "  --norad-id N    the station and the satellite; conf.ini's CALLSIGN, LATITUDE,\n"
           "                  LONGITUDE and NORAD_ID when not given\n"
           "\n"
           "  --help          show this text\n"
           "  --version       show the version\n"
           "\n"
           "Exit status: 0 on success, 1 when an input cannot be read (after all the others\n"
           "are done), 2 on a usage error.\n";
}

}  // namespace tavo::cli
