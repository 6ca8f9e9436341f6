/*
 * Decodes a list of files into one output and reports the run on errFd. RunBatchDecode gives the
 * list to a pool that decodes recordings on several jobs, then walks it in order: a text log is
 * read and decoded on the spot, while a recording's finished records are waited for and appended.
 * Each file's row in the outcome is filled on the way and feeds the progress lines and the closing
 * summary. A stop request, a reader that has gone or an output error ends the walk, and the pool
 * is stopped before the summary is made.
 */
#include "cli/batch_decode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_progress.h"
#include "cli/batch_summary.h"
#include "cli/command_basics.h"
#include "cli/frame_sharing.h"
#include "cli/input_listing.h"
#include "cli/log_decoder.h"
#include "cli/output_stream.h"
#include "cli/record_writer.h"
#include "cli/recording_pool.h"
#include "core/received_log.h"
#include "core/utc_time.h"

namespace tavo::cli {

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;
// How long the writer waits for a recording before it looks at the progress again.
constexpr std::chrono::milliseconds kProgressPause{200};

// hardware_concurrency may return 0 when the count is not known; one job then keeps the run going.
int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// Decodes one text log straight into the output. Returns the system's reason when it
// could not be read to its end, else empty.
std::string DecodeLog(const std::string& path, const RecordWriter& writer, bool timestamps,
                      OutputStream& output, FrameSharing* sharing, FileOutcome& outcome) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    // Whether the log is treated as a received log is decided from its name here, before a byte is
    // read.
    LogDecoder decoder(writer, timestamps, IsReceivedLogName(path));
    // Runs from inside the decoder for each frame it reports. It holds outcome and sharing by
    // reference, so the decoder must not outlive this call. A frame without a time stamp is still
    // counted and shared, with no time.
    decoder.SetFrameObserver([&](std::string_view letters, std::string_view time) {
        ++outcome.frames;
        if (sharing != nullptr)
            sharing->Take(letters, time.empty() ? std::nullopt : ParseUtcTime(time));
    });
    std::vector<char> buffer(kReadChunk);
    std::string problem;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal may interrupt the read without ending the run, and then the read is tried
        // again. When the signal asked for a stop, the loop ends below and no problem is recorded
        // for the file.
        if (got < 0 && errno == EINTR && !StopRequested())
            continue;
        if (got < 0 && !StopRequested())
            problem = std::strerror(errno);
        // Zero is the end of the file. On a stop, bytes that were just read are dropped undecoded.
        if (got <= 0 || StopRequested())
            break;
        decoder.Feed(buffer.data(), static_cast<std::size_t>(got), output.Buffer());
        // The output, not this log, is what failed here, so the problem stays empty and the caller
        // looks at the output itself.
        if (!output.FlushIfLarge())
            break;
    }
    ::close(fd);
    // A stopped log keeps only its whole lines: its last line may be cut.
    if (!StopRequested())
        decoder.Finish(output.Buffer());
    outcome.lines = decoder.LineCount();
    return problem;
}

// Writes the summary to --summary's file. Returns the system's reason on failure.
std::string WriteSummaryFile(const std::string& path, const std::string& json) {
    // An existing summary is emptied at once, so a failure further on leaves a short or empty
    // file, not the old one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::strerror(errno);
    std::size_t written = 0;
    std::string problem;
    while (written < json.size()) {
        // write may take fewer bytes than it was offered, so the loop goes on from where it
        // stopped: after 4,096 of 10,000 bytes the next call offers 5,904. Unlike DecodeLog, this
        // retries after a signal even when a stop was requested, so a stopped run still gets its
        // summary.
        const ssize_t result = ::write(fd, json.data() + written, json.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0) {
            problem = std::strerror(errno);
            break;
        }
        written += static_cast<std::size_t>(result);
    }
    // Some file systems report a failed write only at close. An earlier problem is kept, being the
    // first cause.
    if (::close(fd) != 0 && problem.empty())
        problem = std::strerror(errno);
    return problem;
}

}  // namespace

// The status starts at kExitOk and is only ever raised to kExitUnreadable, so one failure anywhere
// decides the exit status however many files go well afterwards.
int RunBatchDecode(const Options& options, int outFd, int errFd, FrameSharing* sharing) {
    const InputList list = ListInputs(options.files);
    const std::vector<ListedFile>& files = list.files;
    BatchProgress progress(errFd, BatchProgress::StyleFor(errFd, options.quiet), files.size());
    int status = kExitOk;
    for (const std::string& problem : list.problems) {
        progress.Problem(problem);
        status = kExitUnreadable;
    }
    // An empty folder is only a remark: --quiet hides it and it leaves the status alone.
    if (!options.quiet) {
        for (const std::string& folder : list.empty)
            progress.Problem(folder + ": holds no recording or text log");
    }

    BatchOutcome outcome;
    outcome.skipped = list.skipped;
    // Rows are made for all files before the first is decoded, so files the run never gets to
    // still appear in the summary, in their default state kNotReached. Row i belongs to files[i]
    // from here on.
    std::uint64_t allBytes = 0;
    for (const ListedFile& file : files) {
        FileOutcome row;
        row.path = file.path;
        row.kind = file.kind;
        outcome.files.push_back(std::move(row));
        allBytes += file.bytes;
    }

    const RecordWriter batchWriter = RecordWriter::ForBatch(options.format, options.timestamps);
    OutputStream output(outFd);
    // The header is written once, ahead of all records, even when there is no file to decode.
    batchWriter.AppendHeader(output.Buffer());
    output.Flush();

    const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    RecordingPool pool(files, HearingSetup::From(options), batchWriter, sharing != nullptr, jobs);

    BatchStanding standing;
    double bytesDone = 0.0;
    // standing holds finished files only; what the pool has in hand is added to a copy, so nothing
    // is counted twice when a recording later moves into standing. With files of 300 and 100
    // bytes, the first done and 50 bytes of the second in hand, shareDone is 350 / 400 = 0.875. If
    // all files are empty it stays 0 instead of dividing by zero.
    const auto show = [&] {
        const PoolStanding inHand = pool.Standing();
        BatchStanding now = standing;
        now.audioSeconds += inHand.audioSeconds;
        now.frames += inHand.frames;
        now.shareDone = allBytes > 0 ? (bytesDone + inHand.bytes) / double(allBytes) : 0.0;
        progress.Show(now);
    };
    const auto fail = [&](FileOutcome& row, const std::string& problem, const std::string& what) {
        row.problem = problem;
        row.state = FileOutcome::State::kUnreadable;
        progress.Problem(what);
        status = kExitUnreadable;
    };

    // Each file in turn, until the end, a stop, or an output that takes no more.
    const auto goOn = [&] {
        return !StopRequested() && !output.ReaderGone() && output.Error().empty();
    };
    for (std::size_t i = 0; i < files.size() && goOn(); ++i) {
        const ListedFile& file = files[i];
        FileOutcome& row = outcome.files[i];
        // At this point the files before i have been dealt with and file i has not.
        pool.WrittenUpTo(i);
        show();
        switch (file.kind) {
            case InputKind::kUnreadable:
                fail(row, file.problem, "cannot read " + file.path + ": " + file.problem);
                break;
            case InputKind::kNeither:
                fail(row, kNeitherKindText, file.path + ": " + kNeitherKindText);
                break;
            case InputKind::kTextLog: {
                // A copy for each log, because SetFile puts this file's path into the writer and
                // batchWriter is shared by the whole run.
                RecordWriter writer = batchWriter;
                writer.SetFile(file.path);
                const std::string problem =
                    DecodeLog(file.path, writer, options.timestamps, output, sharing, row);
                row.state =
                    StopRequested() ? FileOutcome::State::kStopped : FileOutcome::State::kDone;
                if (!problem.empty())
                    fail(row, problem, "cannot read " + file.path + ": " + problem);
                break;
            }
            case InputKind::kRecording: {
                std::optional<RecordingResult> result;
                // Take gives nothing when the pause runs out, which is the moment to refresh the
                // progress. The loop does not test for a stop itself: a stop arrives as a result
                // with stopped set.
                while (!(result = pool.Take(i, kProgressPause)))
                    show();
                // None of a stopped recording's records are written, whereas a stopped text log
                // keeps the lines decoded so far.
                if (result->stopped) {
                    row.state = FileOutcome::State::kStopped;
                    break;
                }
                output.Buffer().Append(result->records.View());
                if (sharing != nullptr) {
                    for (const SharedFrame& frame : result->shared)
                        sharing->Take(frame.letters, frame.utcMs);
                }
                row.pass = result->pass;
                row.frames = result->pass.frames;
                row.state = FileOutcome::State::kDone;
                // Records and figures gained before the problem are kept; only the state changes
                // to kUnreadable. The row's figures must therefore be set before this.
                if (!result->problem.empty())
                    fail(row, result->problem, result->problem);
                break;
            }
        }
        output.Flush();  // each file's records reach the reader as soon as they are in order
        // Leaving here keeps a half-done file out of the finished counts.
        if (row.state == FileOutcome::State::kStopped)
            break;
        standing.filesDone = i + 1;
        standing.audioSeconds += row.pass.seconds;
        standing.frames += row.frames;
        bytesDone += double(file.bytes);
        // An unreadable file has already been reported by fail, so it gets no second line.
        if (row.state == FileOutcome::State::kDone) {
            progress.FileDone(i + 1, file.path,
                              file.kind == InputKind::kRecording
                                  ? row.pass.Sentence()
                                  : std::to_string(row.frames) +
                                        (row.frames == 1 ? " frame" : " frames") + " in " +
                                        std::to_string(row.lines) + " lines");
        }
    }
    pool.Stop();
    outcome.stopped = StopRequested();
    output.Flush();
    // The status line has to go before the messages below, which are written past the progress
    // object.
    progress.Finish();
    if (!output.Error().empty()) {
        WriteMessage(errFd, "cannot write the output: " + output.Error());
        status = kExitUnreadable;
    }
    // With nobody reading the output, neither the summary file nor the table is written.
    if (output.ReaderGone())
        return status;
    bool showTable = !options.quiet;
    if (!options.summaryPath.empty()) {
        const std::string problem = WriteSummaryFile(options.summaryPath, SummaryJson(outcome));
        showTable = !problem.empty();  // then the summary is not lost
        if (!problem.empty()) {
            WriteMessage(errFd, "cannot write the summary to " + options.summaryPath + ": " +
                                    problem + "; here it is instead");
            status = kExitUnreadable;
        }
    }
    if (showTable) {
        const std::string table = SummaryTable(outcome);
        // A failure here has no other place to be reported, so the result is dropped.
        [[maybe_unused]] const ssize_t ignored = ::write(errFd, table.data(), table.size());
    }
    return status;
}

}  // namespace tavo::cli
