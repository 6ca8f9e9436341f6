#include "cli/recording_decode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/decode_command.h"
#include "cli/frame_sharing.h"
#include "cli/output_stream.h"
#include "cli/record_writer.h"
#include "core/utc_time.h"
#include "receiver/audio_source.h"
#include "receiver/cw_receiver.h"

namespace tavo::cli {

namespace {

constexpr std::size_t kReadSamples = 8192;

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Writes the frames as they come, and keeps what the summary needs.
class HeardWriter {
  public:
    HeardWriter(const Options& options, std::optional<std::int64_t> startMs, FrameSharing* sharing)
        : options_(options),
          sharing_(sharing),
          writer_(RecordWriter::ForRecording(options.format)),
          startMs_(startMs),
          minConfidence_(options.minConfidence >= 0.0 ? options.minConfidence
                                                      : receiver::kDefaultMinConfidence) {}

    void Header(ByteBuffer& out) const {
        if (!options_.text)
            writer_.AppendHeader(out);
    }

    void Write(const std::vector<receiver::HeardFrame>& frames, ByteBuffer& out) {
        for (const receiver::HeardFrame& frame : frames) {
            if (frame.confidence < minConfidence_) {
                ++belowBar_;
                continue;
            }
            ++written_;
            tones_.push_back(frame.toneHz);
            speeds_.push_back(frame.wpm);
            const std::optional<std::int64_t> at =
                startMs_ ? std::optional(*startMs_ + std::llround(frame.startSeconds * 1000.0))
                         : std::nullopt;
            if (sharing_ != nullptr)
                sharing_->Take(frame.letters, at);
            if (options_.text) {
                const std::string line =
                    (at ? LogStamp(*at) + " " : std::string()) + "QZ0SAT " + frame.letters + "\r\n";
                out.Append(line);
                continue;
            }
            const std::string time = at ? IsoTime(*at) : std::string();
            HeardColumns heard;
            heard.time = time;
            heard.offsetSeconds = frame.startSeconds;
            heard.toneHz = frame.toneHz;
            heard.wpm = frame.wpm;
            heard.snrDb = frame.snrDb;
            heard.confidence = frame.confidence;
            writer_.AppendHeardRecord(out, written_, frame.letters, heard);
        }
    }

    std::string Summary(double seconds) const {
        std::string text = Fixed(seconds, 1) + " s of audio, " + std::to_string(written_) +
                           (written_ == 1 ? " frame" : " frames");
        if (written_ > 0) {
            text +=
                ", tone " + Fixed(Median(tones_), 0) + " Hz, " + Fixed(Median(speeds_), 1) + " WPM";
        } else {
            text += ", no beacon heard";
        }
        if (belowBar_ > 0) {
            text += " (" + std::to_string(belowBar_) + " more below confidence " +
                    Fixed(minConfidence_, 2) + ")";
        }
        return text;
    }

  private:
    const Options& options_;
    FrameSharing* sharing_;
    RecordWriter writer_;
    std::optional<std::int64_t> startMs_;
    double minConfidence_;
    std::uint64_t written_ = 0;
    std::uint64_t belowBar_ = 0;
    std::vector<double> tones_, speeds_;
};

}  // namespace

int RunRecordingDecode(const Options& options, int outFd, int errFd, FrameSharing* sharing) {
    const std::string name =
        options.ReadsStandardInput() ? std::string("standard input") : options.file;
    if (options.follow) {
        WriteMessage(errFd, name + ": --follow reads text logs, and this is a recording");
        return kExitUsage;
    }
    if (options.timestamps) {
        WriteMessage(errFd, name + ": --timestamps reads text logs, and this is a recording");
        return kExitUsage;
    }

    std::unique_ptr<receiver::AudioSource> source;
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
            WriteMessage(errFd, "cannot read " + name + " as a recording: " + error);
            return kExitUnreadable;
        }
    }

    std::optional<std::int64_t> startMs;
    if (!options.start.empty())
        startMs = ParseUtcTime(options.start);
    else if (!options.ReadsStandardInput())
        startMs = StartFromFileName(options.file);

    receiver::CwReceiver receiver(source->SampleRate());
    HeardWriter heard(options, startMs, sharing);
    OutputStream output(outFd);
    heard.Header(output.Buffer());
    // Raw samples usually come live: every frame reaches the reader at once.
    const bool live = options.rawRate > 0.0;
    std::vector<float> samples(kReadSamples);
    while (!StopRequested()) {
        const std::size_t got = source->Read(samples.data(), samples.size());
        if (got == 0)
            break;
        receiver.Feed(samples.data(), got);
        const auto frames = receiver.TakeFrames();
        heard.Write(frames, output.Buffer());
        if (!(live && !frames.empty() ? output.Flush() : output.FlushIfLarge()))
            break;
    }
    receiver.Finish();
    heard.Write(receiver.TakeFrames(), output.Buffer());
    output.Flush();
    if (rawFd >= 0)
        ::close(rawFd);

    int status = kExitOk;
    if (!output.Error().empty()) {
        WriteMessage(errFd, "cannot write the output: " + output.Error());
        status = kExitUnreadable;
    }
    const std::string error = source->Error();
    if (!error.empty() && !StopRequested()) {
        WriteMessage(errFd, "cannot read " + name + " past " + Fixed(receiver.SecondsTaken(), 1) +
                                " s: " + error);
        status = kExitUnreadable;
    }
    if (!output.ReaderGone())
        WriteMessage(errFd, name + ": " + heard.Summary(receiver.SecondsTaken()));
    return status;
}

}  // namespace tavo::cli
