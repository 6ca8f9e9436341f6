/*
 * Fills a table of decoded frames from lines that come from a log file, a pasted text or single
 * calls. For a file, chunks go through a splitter to LineTaker, which passes each line's bytes by
 * way of the stamp cutter or straight to the normaliser; TakeLine then counts the line and decodes
 * it. AppendLine takes the same steps for one whole line, and pasted text goes through it piece by
 * piece. The line count, the stamp cutter and the line times are shared state, so StartLines
 * resets them before a load's first line.
 */
#include "core/frame_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/info_file.h"
#include "core/line_normaliser.h"
#include "core/line_splitter.h"
#include "core/pasted_text.h"
#include "core/received_log.h"

namespace tavo {

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Reads the next chunk. Returns the bytes read; sets `error` to the system's reason
// when reading failed.
std::size_t ReadChunk(std::FILE* file, std::vector<char>& buffer, std::string& error) {
    // A failing read need not set errno, so a value left from an earlier call would be reported as
    // the reason; zero falls back to EIO below.
    errno = 0;
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    // A short count is also normal at the end of the file; only ferror tells the two apart.
    if (got < buffer.size() && std::ferror(file)) {
        error = std::strerror(errno != 0 ? errno : EIO);
    }
    return got;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    std::error_code ignored;
    // Compares the files themselves, so a link or another spelling of the path is noticed. On an
    // error, such as an info file that does not exist yet, this overload gives false instead of
    // throwing.
    return std::filesystem::equivalent(a, b, ignored);
}

}  // namespace

std::string LoadReport::Message() const {
    std::string message;
    const auto add = [&](const std::string& part) {
        if (part.empty())
            return;
        if (!message.empty())
            message += "; ";
        message += part;
    };
    add(LogError);
    if (Cut) {
        add("only the first " + std::to_string(FrameLog::kMaxLines) +
            " lines were read, the rest was left out");
    }
    add(InfoError);
    return message;
}

// Feeds the lines of a log into the table, up to kMaxLines of them.
class FrameLog::LineTaker {
  public:
    explicit LineTaker(FrameLog& log) : log_(log) {}

    // The normaliser keeps its state between calls, so a line may arrive in several pieces. Once
    // the table is full the bytes are only skipped up to the line end.
    const char* ScanLine(const char* p, const char* end) {
        if (log_.frameCount_ >= kMaxLines) {
            cut_ = true;
            return FindLineEnd(p, end);
        }
        if (!log_.stampCutter_.Looking())
            return normaliser_.AppendUntilLineEnd(p, end);
        const char* lineEnd = FindLineEnd(p, end);
        log_.stampCutter_.Append(p, lineEnd, [this](const char* data, std::size_t size) {
            normaliser_.Append(data, size);
        });
        return lineEnd;
    }

    bool LineEnd() {
        if (log_.frameCount_ >= kMaxLines) {
            cut_ = true;
            return false;
        }
        if (log_.stampCutter_.Looking()) {
            // The cutter can still hand bytes to the normaliser here, so this comes before Finish.
            log_.stampCutter_.EndLine(
                [this](const char* data, std::size_t size) { normaliser_.Append(data, size); });
            log_.NoteLineTime();
        }
        normaliser_.Finish();
        log_.TakeLine(normaliser_.Text());
        normaliser_.Reset();
        return true;
    }

    bool Cut() const { return cut_; }

  private:
    FrameLog& log_;
    LineNormaliser normaliser_;
    bool cut_ = false;
};

// One more than the slots because index 0 is unused: 101 records give slots 1 to 100.
FrameLog::FrameLog() : frames_(static_cast<std::size_t>(kInitialSlots) + 1) {}

void FrameLog::InitChannels() {
    static const std::array<ChannelInfo, 9> kCatalogue = {{
        {"Status             ", ""},
        {"max Output Voltage ", "V"},
        {"Curr Solar Cells   ", "mA"},
        {"Bat Charge state   ", "%"},
        {"Bat Curr           ", "mA"},
        {"Bat Temp           ", "C"},
        {"CDH Reset Counter  ", ""},
        {"Timer Ticks        ", ""},
        {"CRC                ", ""},
    }};
    channels_ = kCatalogue;
}

// The pointer leads into the vector, so it holds only until TakeLine grows the table.
const FrameRecord* FrameLog::Slot(int slot) const {
    if (slot < 1 || static_cast<std::size_t>(slot) >= frames_.size())
        return nullptr;
    return &frames_[static_cast<std::size_t>(slot)];
}

void FrameLog::StartLines(bool receivedLog) {
    frameCount_ = 0;
    stampCutter_.Reset(receivedLog);
    lineTimes_.clear();
}

void FrameLog::ClearLines(bool receivedLog) {
    StartLines(receivedLog);
}

void FrameLog::NoteLineTime() {
    if (!stampCutter_.StampedLog())
        return;
    // The line is not counted yet, hence the + 1: with 4 lines counted, the stamp goes to index 5
    // and the list grows to 6 entries.
    const auto line = static_cast<std::size_t>(frameCount_) + 1;
    if (lineTimes_.size() <= line)
        lineTimes_.resize(line + 1);
    lineTimes_[line].assign(stampCutter_.Stamp());
}

std::string_view FrameLog::LineTime(int line) const {
    if (line < 1 || line > frameCount_ || static_cast<std::size_t>(line) >= lineTimes_.size())
        return {};
    return lineTimes_[static_cast<std::size_t>(line)];
}

void FrameLog::TakeLine(std::string_view normalised) {
    // Callers check kMaxLines first; one step past 32767 does not fit the 16-bit count.
    ++frameCount_;
    // Every counted line has its slot, frame or not, so slots 1 to FrameCount always exist.
    const auto slot = static_cast<std::size_t>(frameCount_);
    if (slot >= frames_.size())
        frames_.resize(slot + 1);
    if (IsFrame(normalised))
        DecodeFrame(normalised, frames_[slot]);
}

LoadReport FrameLog::LoadLogFile(const std::string& path, LoadObserver* observer) {
    LoadReport report;
    std::vector<char> buffer(kReadChunk);

    // The log is opened and its first chunk read before anything changes, so a log that
    // cannot be read (missing, a folder, no rights) leaves everything as it was.
    errno = 0;
    FileHandle log(std::fopen(path.c_str(), "rb"));
    std::string readError = log ? std::string() : std::strerror(errno != 0 ? errno : ENOENT);
    std::size_t got = log ? ReadChunk(log.get(), buffer, readError) : 0;
    // An empty log gives no bytes but no error either, so it passes and counts as a load.
    if (!readError.empty()) {
        report.LogRead = false;
        report.LogError = "cannot read the log " + path + ": " + readError;
        return report;
    }

    const std::string infoPath = InfoPathFor(path);
    // A log named "x.info" yields itself as info path, and writing there would overwrite it.
    // Neither info error stops the load.
    if (SameFile(infoPath, path)) {
        report.InfoError = "no info file written: " + infoPath + " is the log itself";
    } else if (const std::string infoError = WriteInfoFile(infoPath); !infoError.empty()) {
        report.InfoError = "cannot write the info file " + infoPath + ": " + infoError;
    }

    StartLines(IsReceivedLogName(path));
    if (observer != nullptr)
        observer->ReadingBegins();

    LineSplitter splitter;
    LineTaker taker(*this);
    while (got > 0) {
        splitter.Feed(buffer.data(), got, taker);
        if (taker.Cut())
            break;
        got = ReadChunk(log.get(), buffer, readError);
        if (!readError.empty()) {
            report.LogError = "reading the log " + path + " stopped after line " +
                              std::to_string(frameCount_) + ": " + readError;
            break;
        }
    }
    // Hands on a last line that has no line end. This can still meet a full table, so Cut is read
    // afterwards.
    if (!taker.Cut())
        splitter.Finish(taker);
    report.Cut = taker.Cut();
    log.reset();

    // Also runs when reading broke off midway; the lines taken until then stay in the table.
    if (observer != nullptr)
        observer->LoadEnded();
    return report;
}

bool FrameLog::AppendLine(std::string_view line) {
    if (frameCount_ >= kMaxLines)
        return false;
    LineNormaliser normaliser;
    const auto take = [&normaliser](const char* data, std::size_t size) {
        normaliser.Append(data, size);
    };
    stampCutter_.Append(line.data(), line.data() + line.size(), take);
    stampCutter_.EndLine(take);
    // Must come before TakeLine, which raises the count this relies on.
    NoteLineTime();
    normaliser.Finish();
    TakeLine(normaliser.Text());
    return true;
}

LoadReport FrameLog::LoadPastedText(std::string_view text, LoadObserver* observer) {
    LoadReport report;
    StartLines(false);
    ForEachPastedPiece(text, [&](std::string_view piece) {
        if (AppendLine(piece))
            return true;
        // The first piece refused, number 32768, marks the report, and false asks for no more
        // pieces.
        report.Cut = true;
        return false;
    });
    if (observer != nullptr)
        observer->LoadEnded();
    return report;
}

}  // namespace tavo
