#pragma once

// Streams a log through the decoder: bytes in, one record out per frame line. Memory
// stays the same whatever the length of the log or of its lines.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/record_writer.h"
#include "core/line_normaliser.h"
#include "core/line_splitter.h"
#include "core/received_stamp.h"

namespace tavo::cli {

class LogDecoder {
  public:
    // `receivedLog`: the log is named as the receiver's own logs are (IsReceivedLogName).
    LogDecoder(const RecordWriter& writer, bool timestamps, bool receivedLog)
        : lines_(writer, timestamps, receivedLog) {}

    // Takes the next bytes of the log; records of the lines they complete go to `out`.
    void Feed(const char* data, std::size_t size, ByteBuffer& out);

    // The log has ended: a last line without a line end is taken too.
    void Finish(ByteBuffer& out);

    // Forgets the log read so far: what comes next is a new log from its first line.
    void Restart();

    // Called for each frame line besides its record: the 11 letters and the line's time
    // stamp as written (empty without --timestamps or without a stamp).
    using FrameObserver = std::function<void(std::string_view letters, std::string_view time)>;
    void SetFrameObserver(FrameObserver observer) { lines_.observer = std::move(observer); }

    // Whether the log's first line starts with a time stamp (known after that line).
    bool FirstLineStamped() const { return lines_.firstLineStamped; }

    // Lines taken so far, frames or not.
    std::uint64_t LineCount() const { return lines_.count; }

  private:
    // The splitter's sink: normalises each line and writes a record for each frame.
    struct LineSink {
        LineSink(const RecordWriter& recordWriter, bool withTimestamps, bool isReceivedLog)
            : writer(recordWriter), timestamps(withTimestamps), receivedLog(isReceivedLog) {
            stampCutter.Reset(receivedLog);
        }

        const char* ScanLine(const char* p, const char* end);
        bool LineEnd();

        void TakeTimestamped(const char* p, const char* end);
        void DecideHead();
        void ResetLine();

        const RecordWriter& writer;
        const bool timestamps;
        const bool receivedLog;
        ByteBuffer* out = nullptr;
        std::uint64_t count = 0;
        LineNormaliser normaliser;
        // With time stamps: the line's first bytes, held until they show whether the line
        // starts with a stamp.
        std::string head;
        bool headDecided = false;
        bool skippingBlanks = false;
        std::string time;
        // Without --timestamps: the receiver's stamps are taken off its own logs' lines.
        ReceivedStampCutter stampCutter;
        std::string firstHead;  // the first line's start, to tell whether it is stamped
        bool firstLineStamped = false;
        FrameObserver observer;
    };

    LineSplitter splitter_;
    LineSink lines_;
};

}  // namespace tavo::cli
