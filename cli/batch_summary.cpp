/*
 * Turns the outcome of a run into text: a table for people or one JSON object for programs. Both
 * walk the files in output order and end with the sentence from SummaryTotals, so the two forms
 * agree on the totals. The small helpers name states and kinds, pad the table's columns and decide
 * whether a file has a measured signal to show. Nothing is written to a file or stream here; the
 * strings go back to the caller.
 */
#include "cli/batch_summary.h"

#include <algorithm>

#include "cli/command_basics.h"
#include "cli/record_writer.h"

namespace tavo::cli {

namespace {

// Paths longer than this get a line of their own in the table rather than a wide column.
constexpr std::size_t kWidestFileColumn = 64;

// These names are shared by the table, the totals and the JSON, so changing one changes what
// programs reading the JSON see. The final return serves only a value outside the enumeration.
const char* StateName(FileOutcome::State state) {
    switch (state) {
        case FileOutcome::State::kNotReached:
            return "not reached";
        case FileOutcome::State::kDone:
            return "done";
        case FileOutcome::State::kUnreadable:
            return "unreadable";
        case FileOutcome::State::kStopped:
            return "stopped";
    }
    return "";
}

// A file that could not be read and one that is neither kind both give "unknown"; the row's state
// and problem tell more.
const char* KindName(InputKind kind) {
    switch (kind) {
        case InputKind::kRecording:
            return "recording";
        case InputKind::kTextLog:
            return "text log";
        case InputKind::kNeither:
        case InputKind::kUnreadable:
            break;
    }
    return "unknown";
}

// Text that is already wide enough is returned whole, so a large number pushes its row to the
// right and loses no digits. PadLeft("80", 6) gives four spaces and 80.
std::string PadLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string PadRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Tone, speed and SNR mean something only for a recording in which a frame was heard; other rows
// show "-" for them.
bool Heard(const FileOutcome& file) {
    return file.kind == InputKind::kRecording && file.frames > 0;
}

}  // namespace

std::string SummaryTotals(const BatchOutcome& outcome) {
    // Indexed by the value of State, so a fifth state needs a fifth place here.
    std::size_t counts[4] = {};
    double seconds = 0.0;
    std::uint64_t frames = 0;
    for (const FileOutcome& file : outcome.files) {
        ++counts[static_cast<int>(file.state)];
        seconds += file.pass.seconds;
        frames += file.frames;
    }
    const std::size_t total = outcome.files.size();
    std::string text = std::to_string(total) + (total == 1 ? " file: " : " files: ") +
                       std::to_string(counts[static_cast<int>(FileOutcome::State::kDone)]) +
                       " decoded";
    // The decoded count is shown even at 0, while these three appear only when they are not. Ten
    // files with one unreadable and two not reached give "10 files: 7 decoded, 1 unreadable, 2 not
    // reached".
    for (const FileOutcome::State state :
         {FileOutcome::State::kUnreadable, FileOutcome::State::kStopped,
          FileOutcome::State::kNotReached}) {
        if (counts[static_cast<int>(state)] > 0)
            text += ", " + std::to_string(counts[static_cast<int>(state)]) + " " + StateName(state);
    }
    // Seconds are summed first and turned into hours once, so rounding happens only here: 24,000 s
    // gives 6.67 h.
    text += "; " + Fixed(seconds / 3600.0, 2) + " h of audio, " + std::to_string(frames) +
            (frames == 1 ? " frame" : " frames");
    if (outcome.skipped > 0) {
        text += "; " + std::to_string(outcome.skipped) +
                " skipped in folders (neither a recording nor a text log)";
    }
    if (outcome.stopped)
        text += "; stopped before the end";
    return text;
}

std::string SummaryTable(const BatchOutcome& outcome) {
    // Starts at 4, the length of the heading "file", and grows to the longest path but never past
    // the limit. Paths of 20 and 30 characters give 30; 20 and 80 give 64.
    std::size_t width = 4;
    for (const FileOutcome& file : outcome.files)
        width = std::max(width, std::min(file.path.size(), kWidestFileColumn));
    std::string table = PadRight("file", width) + "  frames  tone Hz    WPM  SNR dB  state\n";
    for (const FileOutcome& file : outcome.files) {
        // This can happen only to a path above the limit. The blanks on the next line put its
        // figures back under their headings.
        if (file.path.size() > width)
            table += file.path + "\n" + std::string(width, ' ');
        else
            table += PadRight(file.path, width);
        // A dash says the file was never tried, where 0 says it was tried and held no frame.
        const bool reached = file.state != FileOutcome::State::kNotReached;
        // The widths 6, 7, 5 and 6 in these lines fit the heading above and must change together
        // with it.
        table += "  " + PadLeft(reached ? std::to_string(file.frames) : "-", 6);
        table += "  " + PadLeft(Heard(file) ? Fixed(file.pass.toneHz, 0) : "-", 7);
        table += "  " + PadLeft(Heard(file) ? Fixed(file.pass.wpm, 1) : "-", 5);
        table += "  " + PadLeft(Heard(file) ? Fixed(file.pass.snrDb, 1) : "-", 6);
        table += "  " + std::string(StateName(file.state));
        if (!file.problem.empty())
            table += ": " + file.problem;
        table += "\n";
    }
    return table + SummaryTotals(outcome) + "\n";
}

std::string SummaryJson(const BatchOutcome& outcome) {
    std::string json = "{\"files\":[";
    bool first = true;
    for (const FileOutcome& file : outcome.files) {
        // The comma goes before each entry but the first, so none is left after the last, which
        // JSON forbids. With no files the array is just a line break.
        json += first ? "\n" : ",\n";
        first = false;
        json += "{\"file\":";
        // No quotes are added around this call, here or for the problem and totals below: the
        // helper has to supply them. The kind and state are fixed words that need no escaping, so
        // they are put in directly.
        AppendJsonPath(json, file.path);
        json += ",\"kind\":\"" + std::string(KindName(file.kind)) + "\"";
        json += ",\"state\":\"" + std::string(StateName(file.state)) + "\"";
        if (!file.problem.empty()) {
            json += ",\"problem\":";
            AppendJsonPath(json, file.problem);
        }
        json += ",\"frames\":" + std::to_string(file.frames);
        // The fields depend on the kind, so a reader must expect some to be missing. Tone, speed
        // and SNR are left out when no frame was heard, where the table has a dash.
        if (file.kind == InputKind::kRecording) {
            json += ",\"audio_s\":" + Fixed(file.pass.seconds, 1);
            json += ",\"below_confidence\":" + std::to_string(file.pass.belowBar);
            if (file.frames > 0) {
                json += ",\"tone_hz\":" + Fixed(file.pass.toneHz, 1) +
                        ",\"wpm\":" + Fixed(file.pass.wpm, 1) +
                        ",\"snr_db\":" + Fixed(file.pass.snrDb, 1);
            }
        } else if (file.kind == InputKind::kTextLog) {
            json += ",\"lines\":" + std::to_string(file.lines);
        }
        json += "}";
    }
    json += "\n],\"skipped\":" + std::to_string(outcome.skipped);
    json += ",\"stopped\":" + std::string(outcome.stopped ? "true" : "false");
    json += ",\"totals\":";
    AppendJsonPath(json, SummaryTotals(outcome));
    return json + "}\n";
}

}  // namespace tavo::cli
