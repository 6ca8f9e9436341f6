#pragma once

// The time stamp the receiver writes before each line of its own logs: "YYYY-MM-DD
// hh:mm:ss " (UTC, one space after it). A log is such a log when it is named as the
// receiver names them ("tavo-*.txt", IsReceivedLogName) and its first line starts with
// the stamp; in it, each line's stamp is taken off before the line is read, so its frames
// are frames again. Other logs are read as they always were.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

// The stamp's length with its space.
inline constexpr std::size_t kReceivedStampLength = 20;

// True when `text` starts with `pattern`, in which '9' stands for any digit and every
// other character for itself.
bool StartsWithDigitPattern(std::string_view text, std::string_view pattern);

// True when `line` starts with a stamp of the receiver's own logs.
bool StartsWithReceivedStamp(std::string_view line);

// Takes a line of a log piece by piece and passes on what follows its stamp. The log's
// name and its first line decide whether it is a stamped one; lines of other logs pass
// unchanged.
class ReceivedStampCutter {
  public:
    // Takes the next bytes of the line; what is not stamp goes to `take(data, size)`.
    template <class Take>
    void Append(const char* p, const char* end, Take&& take) {
        if (decided_) {
            if (p != end)
                take(p, static_cast<std::size_t>(end - p));
            return;
        }
        while (p != end && held_.size() < kReceivedStampLength)
            held_.push_back(*p++);
        if (held_.size() < kReceivedStampLength)
            return;
        Decide(take);
        if (p != end)
            take(p, static_cast<std::size_t>(end - p));
    }

    // The line has ended: a line shorter than a stamp goes on whole.
    template <class Take>
    void EndLine(Take&& take) {
        if (!decided_)
            Decide(take);
        decided_ = false;
        held_.clear();
    }

    // Whether the log is one of the receiver's stamped logs (known after its first line).
    bool StampedLog() const { return stampedLog_ == Answer::kYes; }

    // The stamp of the line being read, without its space; empty when it has none.
    std::string_view Stamp() const { return stamp_; }

    // Whether a line still has to be looked at (a stamped log, or its first line).
    bool Looking() const { return stampedLog_ != Answer::kNo; }

    // A new log starts; `receivedLogName`: it is named as the receiver's logs are.
    void Reset(bool receivedLogName) {
        stampedLog_ = receivedLogName ? Answer::kUnknown : Answer::kNo;
        decided_ = false;
        held_.clear();
        stamp_.clear();
    }

  private:
    enum class Answer { kUnknown, kYes, kNo };

    template <class Take>
    void Decide(Take& take) {
        decided_ = true;
        const bool stamped = StartsWithReceivedStamp(held_);
        if (stampedLog_ == Answer::kUnknown)
            stampedLog_ = stamped ? Answer::kYes : Answer::kNo;
        stamp_.clear();
        std::size_t from = 0;
        if (stamped && stampedLog_ == Answer::kYes) {
            stamp_.assign(held_, 0, kReceivedStampLength - 1);
            from = kReceivedStampLength;
        }
        if (from < held_.size())
            take(held_.data() + from, held_.size() - from);
    }

    Answer stampedLog_ = Answer::kNo;
    bool decided_ = false;
    std::string held_;
    std::string stamp_;
};

}  // namespace tavo
