#include "cli/decode_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_decode.h"
#include "cli/frame_sharing.h"
#include "cli/input_listing.h"
#include "cli/log_decoder.h"
#include "cli/output_stream.h"
#include "cli/record_writer.h"
#include "cli/recording_decode.h"
#include "core/received_log.h"
#include "core/utc_time.h"
#include "receiver/audio_source.h"

namespace tavo::cli {

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;
// How often a followed file is looked at again once everything in it was read.
constexpr long kFollowPollNanoseconds = 50'000'000;

std::string DisplayName(const Options& options) {
    return InputName(options.file);
}

// The input: a file or standard input, reopened when a followed file is replaced.
class Input {
  public:
    explicit Input(const Options& options) : options_(options) {}
    ~Input() { Close(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Opens the input. Returns the system's reason on failure, empty on success.
    std::string Open() {
        if (options_.ReadsStandardInput()) {
            fd_ = STDIN_FILENO;
            return {};
        }
        fd_ = ::open(options_.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return std::strerror(errno);
        struct stat status {};
        if (::fstat(fd_, &status) == 0) {
            device_ = status.st_dev;
            inode_ = status.st_ino;
        }
        offset_ = 0;
        return {};
    }

    // Reads the next chunk: > 0 bytes read, 0 at the end for now, < 0 on an error (errno).
    ssize_t Read(std::vector<char>& buffer) {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got >= 0) {
                offset_ += got;
                return got;
            }
            if (errno != EINTR || StopRequested())
                return got;
        }
    }

    // For a followed file: true when the file at the path is no longer what was read
    // (replaced by another file, or cut shorter than what was read). It is then opened
    // again from its start.
    bool ReopenIfReplacedOrTruncated() {
        struct stat status {};
        if (::stat(options_.file.c_str(), &status) != 0)
            return false;  // may come back
        const bool replaced = status.st_dev != device_ || status.st_ino != inode_;
        const bool truncated = !replaced && status.st_size < offset_;
        if (!replaced && !truncated)
            return false;
        if (replaced) {
            Close();
            return Open().empty();
        }
        ::lseek(fd_, 0, SEEK_SET);
        offset_ = 0;
        return true;
    }

    bool IsStandardInput() const { return options_.ReadsStandardInput(); }

  private:
    void Close() {
        if (fd_ >= 0 && fd_ != STDIN_FILENO)
            ::close(fd_);
        fd_ = -1;
    }

    const Options& options_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t offset_ = 0;
};

void WaitForMore() {
    const timespec pause{0, kFollowPollNanoseconds};
    ::nanosleep(&pause, nullptr);  // a signal ends the pause early, as it should
}

// Reads the start of a named file without disturbing anything; empty when it cannot.
std::string FileHead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string head(64, '\0');
    const ssize_t got = ::read(fd, head.data(), head.size());
    ::close(fd);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

// Why the named file is no text log at all (missing, a folder, empty, binary); empty when
// it is one, or when it is standard input and cannot be looked at before reading.
std::string WhyNoTextLog(const Options& options) {
    if (options.ReadsStandardInput())
        return {};
    std::string problem;
    const InputKind kind = KindOfFile(options.file, problem);
    if (kind == InputKind::kUnreadable)
        return "cannot read " + options.file + ": " + problem;
    if (kind == InputKind::kTextLog && FileHead(options.file).empty())
        return options.file + " is empty: " + kNeitherKindText;
    if (kind != InputKind::kTextLog)
        return options.file + ": " + kNeitherKindText;
    return {};
}

}  // namespace

int RunDecode(const Options& options, int outFd, int errFd) {
    const bool several =
        options.files.size() > 1 || (options.files.size() == 1 && IsFolder(options.file));
    if (!several && !options.summaryPath.empty()) {
        WriteMessage(errFd,
                     "--summary is for several files or a folder; one file's summary is "
                     "the line on standard error");
        return kExitUsage;
    }
    if (several) {
        if (const std::string problem = SeveralInputsProblem(options); !problem.empty()) {
            WriteMessage(errFd, problem);
            return kExitUsage;
        }
    }
    std::unique_ptr<FrameSharing> sharing;
    if (options.submit) {
        std::string error;
        sharing = FrameSharing::Create(options, errFd, error);
        if (!sharing) {
            WriteMessage(errFd, "cannot share frames: " + error);
            return kExitUsage;
        }
    }
    if (several)
        return RunBatchDecode(options, outFd, errFd, sharing.get());
    const bool recording =
        options.rawRate > 0.0 ||
        (!options.ReadsStandardInput() && receiver::LooksLikeRecording(FileHead(options.file)));
    if (recording)
        return RunRecordingDecode(options, outFd, errFd, sharing.get());
    if (options.text || !options.start.empty() || options.minConfidence >= 0.0) {
        if (const std::string problem = WhyNoTextLog(options); !problem.empty()) {
            WriteMessage(errFd, problem);
            return kExitUnreadable;
        }
        WriteMessage(errFd, DisplayName(options) +
                                ": --text, --start and --min-confidence are for recordings, "
                                "and this is a text log");
        return kExitUsage;
    }
    Input input(options);
    if (const std::string error = input.Open(); !error.empty()) {
        WriteMessage(errFd, "cannot read " + DisplayName(options) + ": " + error);
        return kExitUnreadable;
    }

    const RecordWriter writer(options.format, options.timestamps);
    LogDecoder decoder(writer, options.timestamps,
                       !input.IsStandardInput() && IsReceivedLogName(options.file));
    if (sharing) {
        decoder.SetFrameObserver([&sharing](std::string_view letters, std::string_view time) {
            sharing->Take(letters, time.empty() ? std::nullopt : ParseUtcTime(time));
        });
    }
    OutputStream output(outFd);
    std::vector<char> buffer(kReadChunk);
    const bool follow = options.follow && !input.IsStandardInput();

    // The header waits for the first successful read, so a folder or an unreadable
    // file prints nothing on standard output.
    bool headerWritten = false;
    const auto writeHeader = [&] {
        if (headerWritten)
            return;
        writer.AppendHeader(output.Buffer());
        headerWritten = true;
    };

    int status = kExitOk;
    bool firstChunk = true;
    while (!StopRequested()) {
        const ssize_t got = input.Read(buffer);
        if (got > 0 && firstChunk) {
            firstChunk = false;
            // The first bytes decide what it is; a recording was recognised before.
            if (KindOfHead({buffer.data(), static_cast<std::size_t>(got)}) != InputKind::kTextLog) {
                WriteMessage(errFd, DisplayName(options) + ": " + kNeitherKindText);
                return kExitUnreadable;
            }
        }
        if (got > 0) {
            writeHeader();
            decoder.Feed(buffer.data(), static_cast<std::size_t>(got), output.Buffer());
            if (!output.FlushIfLarge())
                break;
            continue;
        }
        if (got < 0) {
            if (StopRequested())
                break;
            output.Flush();
            WriteMessage(errFd,
                         "cannot read " + DisplayName(options) + ": " + std::strerror(errno));
            return kExitUnreadable;
        }
        writeHeader();
        if (!follow)
            break;
        // Everything written so far reaches the reader before waiting for more.
        if (!output.Flush())
            break;
        if (input.ReopenIfReplacedOrTruncated()) {
            decoder.Restart();
            continue;
        }
        WaitForMore();
    }

    // A followed file may have grown between the last look and the stop: take that too,
    // so the output matches what a plain run on the file would print now.
    if (follow && StopRequested() && !output.ReaderGone()) {
        ssize_t got = 0;
        while ((got = input.Read(buffer)) > 0) {
            decoder.Feed(buffer.data(), static_cast<std::size_t>(got), output.Buffer());
            if (!output.FlushIfLarge())
                break;
        }
    }
    writeHeader();
    decoder.Finish(output.Buffer());
    output.Flush();
    if (decoder.FirstLineStamped() && !options.timestamps) {
        WriteMessage(errFd, DisplayName(options) +
                                ": its lines start with time stamps; --timestamps reads them "
                                "and writes each frame's time");
    }
    if (!output.Error().empty()) {
        WriteMessage(errFd, "cannot write the output: " + output.Error());
        status = kExitUnreadable;
    }
    return status;
}

}  // namespace tavo::cli
