/*
 * Turns audio into records or log lines. RunRecordingDecode checks the options, opens the source,
 * fills a HearingSetup and owns the output; HearRecording is the loop between them and knows only
 * a source, a setup and a buffer, so the recording pool can run it too. Flushing and stopping
 * early are left to the caller, through the callback made after each block. A read failure does
 * not come back from the loop: the caller has to ask the source for it afterwards.
 */
#include "cli/recording_decode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_basics.h"
#include "cli/frame_sharing.h"
#include "cli/output_stream.h"
#include "core/received_log.h"
#include "core/utc_time.h"
#include "receiver/audio_source.h"
#include "receiver/cw_receiver.h"

namespace tavo::cli {

namespace {

// The most audio between two looks at a stop request: at 8000 samples a second, 8192 samples are
// about 1.02 s.
constexpr std::size_t kReadSamples = 8192;

}  // namespace

HearingSetup HearingSetup::From(const Options& options) {
    HearingSetup setup;
    setup.format = options.format;
    setup.text = options.text;
    // A negative value selects the receiver's default, so an explicit 0 stays a bar of its own.
    setup.minConfidence =
        options.minConfidence >= 0.0 ? options.minConfidence : receiver::kDefaultMinConfidence;
    return setup;
}

PassSummary HearRecording(receiver::AudioSource& source, const HearingSetup& setup, ByteBuffer& out,
                          const AfterBlock& afterBlock) {
    receiver::CwReceiver receiver(source.SampleRate());
    upload::HeardFrameRoute route(setup.minConfidence);
    route.SetSharing(setup.share);
    PassTally tally(setup.minConfidence);
    const auto write = [&](const std::vector<receiver::HeardFrame>& frames) {
        for (const receiver::HeardFrame& frame : frames) {
            // Without a UTC time the frame is still written, with its time column empty.
            const std::optional<std::int64_t> at = upload::FrameUtcMs(setup.startMs, frame);
            const upload::HeardFrameRoute::Outcome outcome = route.Take(frame, at);
            if (!outcome.taken) {
                tally.AddBelowBar();
                continue;
            }
            // Counted before the record is written, because Written() serves below as the record's
            // line number, which starts at 1.
            tally.AddWritten(frame);
            if (setup.text) {
                out.Append(ReceivedLogLine(at, outcome.line));
                continue;
            }
            // Kept in a named string because heard.time is only a view of it and must last until
            // the record is appended.
            const std::string time = at ? IsoTime(*at) : std::string();
            HeardColumns heard;
            heard.time = time;
            heard.offsetSeconds = frame.startSeconds;
            heard.toneHz = frame.toneHz;
            heard.wpm = frame.wpm;
            heard.snrDb = frame.snrDb;
            heard.confidence = frame.confidence;
            // The one use of the writer, so with text set it may stay null.
            setup.writer->AppendHeardRecord(out, tally.Written(), frame.letters, heard);
        }
    };
    std::vector<float> samples(kReadSamples);
    while (!StopRequested()) {
        const std::size_t got = source.Read(samples.data(), samples.size());
        // No samples means the end of the audio or a failed read; only the source's Error() tells
        // them apart.
        if (got == 0)
            break;
        receiver.Feed(samples.data(), got);
        const auto frames = receiver.TakeFrames();
        write(frames);
        // The block's frames are already in the buffer here, so the callback can flush them. When
        // it returns false, Finish is skipped and the summary covers the audio taken so far.
        if (!afterBlock(!frames.empty(), receiver.SecondsTaken()))
            return tally.Summary(receiver.SecondsTaken());
    }
    // Reached at the end of the audio and also after a stop request. Frames that come out here get
    // no callback, so the caller must flush once more.
    receiver.Finish();
    write(receiver.TakeFrames());
    return tally.Summary(receiver.SecondsTaken());
}

std::string CannotOpenMessage(const std::string& name, const std::string& error) {
    return "cannot read " + name + " as a recording: " + error;
}

std::string ReadBrokeOffMessage(const std::string& name, double seconds, const std::string& error) {
    return "cannot read " + name + " past " + Fixed(seconds, 1) + " s: " + error;
}

int RunRecordingDecode(const Options& options, int outFd, int errFd, FrameSharing* sharing) {
    const std::string name = InputName(options.file);
    // Both refusals come before anything is opened or written, so a usage error leaves the output
    // empty.
    if (options.follow) {
        WriteMessage(errFd, name + ": --follow reads text logs, and this is a recording");
        return kExitUsage;
    }
    if (options.timestamps) {
        WriteMessage(errFd, name + ": --timestamps reads text logs, and this is a recording");
        return kExitUsage;
    }

    std::unique_ptr<receiver::AudioSource> source;
    // Stays -1 unless a file is opened here, so the close after the pass never touches standard
    // input.
    int rawFd = -1;
    if (options.rawRate > 0.0) {
        if (options.ReadsStandardInput()) {
            source = receiver::OpenRawSamples(STDIN_FILENO, options.rawRate);
        } else {
            rawFd = ::open(options.file.c_str(), O_RDONLY | O_CLOEXEC);
            if (rawFd < 0) {
                WriteMessage(errFd, "cannot read " + name + ": " + std::strerror(errno));
                return kExitUnreadable;
            }
            source = receiver::OpenRawSamples(rawFd, options.rawRate);
        }
    } else {
        std::string error;
        source = receiver::OpenRecording(options.file, error);
        if (!source) {
            WriteMessage(errFd, CannotOpenMessage(name, error));
            return kExitUnreadable;
        }
    }

    HearingSetup setup = HearingSetup::From(options);
    const RecordWriter writer = RecordWriter::ForRecording(options.format);
    setup.writer = &writer;
    // A given start wins over one read from the file name; standard input has no name to read, so
    // without a given start its start stays unset.
    if (!options.start.empty())
        setup.startMs = ParseUtcTime(options.start);
    else if (!options.ReadsStandardInput())
        setup.startMs = StartFromFileName(options.file);
    if (sharing != nullptr) {
        setup.share = [sharing](std::string_view letters, std::optional<std::int64_t> utcMs) {
            sharing->Take(letters, utcMs);
        };
    }

    OutputStream output(outFd);
    // Written before the pass, so CSV output has its header even when no frame is heard.
    if (!options.text)
        writer.AppendHeader(output.Buffer());
    // Raw samples usually come live: every frame reaches the reader at once.
    const bool live = options.rawRate > 0.0;
    const PassSummary pass =
        HearRecording(*source, setup, output.Buffer(), [&](bool framesCame, double) {
            // The flush's result becomes the callback's, so false from it ends the pass.
            return live && framesCame ? output.Flush() : output.FlushIfLarge();
        });
    output.Flush();
    if (rawFd >= 0)
        ::close(rawFd);

    int status = kExitOk;
    if (!output.Error().empty()) {
        WriteMessage(errFd, "cannot write the output: " + output.Error());
        status = kExitUnreadable;
    }
    // After a stop request a read error is not reported and leaves the status alone. The summary
    // below is still written after a failure, as it tells how far the pass came.
    const std::string error = source->Error();
    if (!error.empty() && !StopRequested()) {
        WriteMessage(errFd, ReadBrokeOffMessage(name, pass.seconds, error));
        status = kExitUnreadable;
    }
    if (!output.ReaderGone() && !options.quiet)
        WriteMessage(errFd, name + ": " + pass.Sentence());
    return status;
}

}  // namespace tavo::cli
