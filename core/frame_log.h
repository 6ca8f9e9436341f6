#pragma once

// The frame log: the channel catalogue, the frame table and the line count of the last
// load, with the two loaders that fill them. The program keeps one FrameLog for its
// whole run; tests make their own.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_decoder.h"
#include "core/load_observer.h"
#include "core/received_stamp.h"

namespace tavo {

// Display texts of one channel.
struct ChannelInfo {
    std::string Name;  // padded with spaces to 19 characters
    std::string Unit;  // empty for a channel without a unit
};

// What a load has to tell its caller besides the table itself.
struct LoadReport {
    bool LogRead = true;    // false: the log could not be opened or read; nothing changed
    std::string LogError;   // why the log could not be read, naming its path
    bool Cut = false;       // the input had more lines than FrameLog::kMaxLines
    std::string InfoError;  // why no info file was written, naming its path

    // The report in plain words, empty when there is nothing to say.
    std::string Message() const;
};

class FrameLog {
  public:
    // FrameCount is a 16-bit signed number, so a load takes at most this many lines.
    static constexpr int kMaxLines = 32767;
    // The table starts with this many empty slots and grows as loads need more.
    static constexpr int kInitialSlots = 100;

    FrameLog();

    // Fills all nine catalogue entries (0 the status word, 1..8 the channels).
    void InitChannels();
    const std::array<ChannelInfo, 9>& Channels() const { return channels_; }

    // Number of lines the last load took, frames or not.
    std::int16_t FrameCount() const { return frameCount_; }

    // The frame table, indexed by slot number (line position). Index 0 is no slot and
    // stays empty; slots 1 to FrameCount() always exist. Slots are never cleared: a slot keeps the
    // last frame it received, from this load or an earlier one.
    const std::vector<FrameRecord>& Frames() const { return frames_; }

    // The record in `slot`, or nullptr when the table has no such slot.
    const FrameRecord* Slot(int slot) const;

    // Reads the log at `path` (8-bit text; CR LF, CR and LF end lines) and writes the info
    // file beside it. A log that cannot be opened or read leaves table and count as they
    // were, writes no info file and gives no notice. The log itself is never written.
    LoadReport LoadLogFile(const std::string& path, LoadObserver* observer = nullptr);

    // Loads the paste box's text, already in the 8-bit code page, cut at CR LF pairs.
    LoadReport LoadPastedText(std::string_view text, LoadObserver* observer = nullptr);

    // Lines that arrive one at a time, from a receiver or a growing log, go into the table
    // through these two. ClearLines starts an empty table (slots keep their records, as
    // after any load); AppendLine takes one line (8-bit text, no line end) after the
    // lines already counted and decodes it when it is a frame. AppendLine returns false,
    // changing nothing, when the table already holds kMaxLines lines.
    // `receivedLog`: the lines come from a file named as the receiver's logs are.
    void ClearLines(bool receivedLog = false);
    bool AppendLine(std::string_view line);

    // The UTC time ("YYYY-MM-DD hh:mm:ss") of line `line` of the last load when the log
    // was one of the receiver's own stamped logs; empty otherwise.
    std::string_view LineTime(int line) const;

    // Whether the last load was a log of the receiver's own, its lines stamped.
    bool StampedLog() const { return stampCutter_.StampedLog(); }

  private:
    class LineTaker;

    // Counts one normalised line and decodes it into its slot when it is a frame.
    void TakeLine(std::string_view normalised);
    void StartLines(bool receivedLog);
    // Keeps the stamp of the line about to be counted, in a stamped log.
    void NoteLineTime();

    std::array<ChannelInfo, 9> channels_;
    std::vector<FrameRecord> frames_;
    std::int16_t frameCount_ = 0;
    ReceivedStampCutter stampCutter_;
    std::vector<std::string> lineTimes_;  // by line, for stamped logs only
};

}  // namespace tavo
