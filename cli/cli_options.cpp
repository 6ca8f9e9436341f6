#include "cli/cli_options.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/utc_time.h"
#include "receiver/cw_receiver.h"
#include "receiver/receiver_timing.h"
#include "upload/sids_report.h"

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

// A number option's value: the whole text must be the number.
bool ReadNumber(const std::string& text, double& value) {
    try {
        std::size_t used = 0;
        value = std::stod(text, &used);
        return used == text.size() && std::isfinite(value);
    } catch (const std::exception&) {
        return false;
    }
}

std::string DefaultConfidenceText() {
    char text[32];
    std::snprintf(text, sizeof text, "%g", receiver::kDefaultMinConfidence);
    return text;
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
        } else if (argument == "--text") {
            options.text = true;
        } else if (argument == "--raw" || argument == "--start" || argument == "--min-confidence") {
            if (i + 1 == arguments.size())
                return {std::nullopt, argument + " needs a value"};
            const std::string& value = arguments[++i];
            double number = 0.0;
            if (argument == "--raw") {
                if (!ReadNumber(value, number) || number < receiver::kLowestInputRate ||
                    number > receiver::kHighestInputRate)
                    return {std::nullopt, "--raw needs a sample rate from 8000 to 96000"};
                options.rawRate = number;
            } else if (argument == "--start") {
                if (!ParseUtcTime(value))
                    return {std::nullopt, "--start needs a UTC time such as 2026-12-12T10:15:00Z"};
                options.start = value;
            } else {
                if (!ReadNumber(value, number) || number < 0.0 || number > 1.0)
                    return {std::nullopt, "--min-confidence needs a number from 0 to 1"};
                options.minConfidence = number;
            }
        } else if (argument == "--submit") {
            options.submit = true;
        } else if (argument == "--submit-dry-run") {
            options.submit = true;
            options.submitDryRun = true;
        } else if (argument == "--submit-url" || argument == "--submit-timeout" ||
                   argument == "--callsign" || argument == "--latitude" ||
                   argument == "--longitude" || argument == "--norad-id") {
            if (i + 1 == arguments.size())
                return {std::nullopt, argument + " needs a value"};
            const std::string& value = arguments[++i];
            double number = 0.0;
            if (argument == "--submit-url") {
                if (value.rfind("https://", 0) != 0 && value.rfind("http://", 0) != 0)
                    return {std::nullopt, "--submit-url needs an http:// or https:// address"};
                options.submitUrl = value;
            } else if (argument == "--submit-timeout") {
                if (!ReadNumber(value, number) || number <= 0.0 || number > 600.0)
                    return {std::nullopt, "--submit-timeout needs seconds from 0 to 600"};
                options.submitTimeout = number;
            } else if (argument == "--callsign") {
                if (value.empty())
                    return {std::nullopt, "--callsign needs the station's call sign"};
                options.callsign = value;
            } else if (argument == "--latitude") {
                if (!ReadNumber(value, number) || number < -90.0 || number > 90.0)
                    return {std::nullopt, "--latitude needs degrees from -90 (south) to 90"};
                options.latitude = number;
            } else if (argument == "--longitude") {
                if (!ReadNumber(value, number) || number < -180.0 || number > 180.0)
                    return {std::nullopt, "--longitude needs degrees from -180 (west) to 180"};
                options.longitude = number;
            } else {
                if (!upload::IsNoradId(value))
                    return {std::nullopt,
                            "--norad-id needs the satellite's NORAD catalogue number"};
                options.noradId = value;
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
    if (options.follow && options.rawRate > 0.0)
        return {std::nullopt, "--follow reads text logs, not --raw samples"};
    if (options.timestamps && options.rawRate > 0.0)
        return {std::nullopt, "--timestamps reads text logs, not --raw samples"};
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
           "\n"
           "A recording (WAV, FLAC, Ogg Vorbis; any rate from 8 to 96 kHz, mono or stereo) is\n"
           "recognised by its content: the receiver finds the beacon's tone and speed by\n"
           "itself and writes each frame it heard, with 'time' and 'offset_s' first and\n"
           "'tone_hz', 'wpm', 'snr_db' and 'confidence' after the values.\n"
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
           "Sharing frames with the SatNOGS network (SiDS):\n"
           "  --submit        send each frame with a known UTC time (a --timestamps stamp,\n"
           "                  or a recording's time) once to SatNOGS DB; frames that cannot\n"
           "                  be sent now wait in ~/.local/share/tavo-decoder and go first\n"
           "                  on the next run\n"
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
           "Exit status: 0 on success, 1 when the input cannot be read, 2 on a usage error.\n";
}

}  // namespace tavo::cli
