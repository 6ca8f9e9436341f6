/*
 * Cuts a stream of bytes into lines, normalises each and writes a record for those that are
 * frames. Feed and Finish point the sink at the caller's buffer and drive the splitter, which
 * hands line content to ScanLine and closes each line with LineEnd. A line may arrive in several
 * pieces, so its state stays in the sink until ResetLine clears it. With timestamps on,
 * TakeTimestamped and DecideHead split off the stamp; otherwise stampCutter does.
 */
#include "cli/log_decoder.h"

#include <algorithm>

#include "cli/time_stamp.h"
#include "core/frame_decoder.h"
#include "core/line_end.h"

namespace tavo::cli {

void LogDecoder::Feed(const char* data, std::size_t size, ByteBuffer& out) {
    lines_.out = &out;
    splitter_.Feed(data, size, lines_);
}

void LogDecoder::Finish(ByteBuffer& out) {
    lines_.out = &out;
    splitter_.Finish(lines_);
}

// The observer stays set, and firstLineStamped keeps its old value until the new log's first line
// ends.
void LogDecoder::Restart() {
    splitter_ = LineSplitter();
    lines_.count = 0;
    lines_.stampCutter.Reset(lines_.receivedLog);
    lines_.firstHead.clear();
    lines_.ResetLine();
}

const char* LogDecoder::LineSink::ScanLine(const char* p, const char* end) {
    if (!timestamps && count == 0 && firstHead.size() < kTimeStampHead) {
        const char* stop = FindLineEnd(p, end);
        firstHead.append(p, std::min<std::size_t>(static_cast<std::size_t>(stop - p),
                                                  kTimeStampHead - firstHead.size()));
    }
    // With no stamp to look for, the normaliser finds the line end itself, which saves a separate
    // search over the same bytes.
    if (!timestamps && !stampCutter.Looking())
        return normaliser.AppendUntilLineEnd(p, end);
    const char* stop = FindLineEnd(p, end);
    if (!timestamps) {
        stampCutter.Append(
            p, stop, [this](const char* data, std::size_t size) { normaliser.Append(data, size); });
        return stop;
    }
    TakeTimestamped(p, stop);
    return stop;
}

void LogDecoder::LineSink::TakeTimestamped(const char* p, const char* end) {
    while (!headDecided && p != end) {
        head.push_back(*p++);
        if (head.size() == kTimeStampHead)
            DecideHead();
    }
    while (skippingBlanks && p != end) {
        if (!IsBlank(*p)) {
            skippingBlanks = false;
            break;
        }
        ++p;
    }
    normaliser.Append(p, static_cast<std::size_t>(end - p));
}

void LogDecoder::LineSink::DecideHead() {
    headDecided = true;
    const std::size_t stampLength = TimeStampLength(head);
    std::size_t rest = 0;
    if (stampLength > 0) {
        time.assign(head, 0, stampLength);
        rest = stampLength;
        while (rest < head.size() && IsBlank(head[rest]))
            ++rest;
        // Set only when the blanks reach the end of the held bytes; TakeTimestamped then drops
        // more of them, even across pieces.
        skippingBlanks = rest == head.size();  // the blanks may go on past the head
    }
    normaliser.Append(head.data() + rest, head.size() - rest);
}

bool LogDecoder::LineSink::LineEnd() {
    // A line shorter than kTimeStampHead never filled the head, so its held bytes must be decided
    // and passed on before the normaliser finishes.
    if (timestamps && !headDecided)
        DecideHead();
    if (count == 0)
        firstLineStamped = timestamps ? !time.empty() : TimeStampLength(firstHead) > 0;
    if (!timestamps && stampCutter.Looking()) {
        stampCutter.EndLine(
            [this](const char* data, std::size_t size) { normaliser.Append(data, size); });
    }
    normaliser.Finish();
    // Counted before the frame test, so record numbers start at 1 and include lines that are not
    // frames.
    ++count;
    if (IsFrame(normaliser.Text())) {
        writer.AppendRecord(*out, count, normaliser.Text(), time);
        // Frames shared from a stamped log keep their time, written or not.
        if (observer)
            observer(normaliser.Text(), timestamps ? std::string_view(time) : stampCutter.Stamp());
    }
    ResetLine();
    return true;
}

void LogDecoder::LineSink::ResetLine() {
    normaliser.Reset();
    head.clear();
    headDecided = false;
    skippingBlanks = false;
    time.clear();
}

}  // namespace tavo::cli
