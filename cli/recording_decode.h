#pragma once

// tavo-decode on a recording or raw samples: the receiver hears the frames, and they are
// written as records (or as log lines with --text) as soon as each is decoded.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/byte_buffer.h"
#include "cli/cli_options.h"
#include "cli/pass_summary.h"
#include "cli/record_writer.h"
#include "upload/heard_frame_route.h"

namespace tavo::receiver {
class AudioSource;
}

namespace tavo::cli {

class FrameSharing;

// How one recording's frames are written.
struct HearingSetup {
    OutputFormat format = OutputFormat::kCsv;
    bool text = false;                     // log lines instead of records
    double minConfidence = 0.0;            // 0 to 1
    const RecordWriter* writer = nullptr;  // for records: made by ForRecording or ForBatch
    std::optional<std::int64_t> startMs;   // the recording's UTC start, ms since 1970
    upload::HeardFrameRoute::Share share;  // where taken frames go for sharing; may be empty

    // The setup the options ask for (the writer and the start are left to the caller).
    static HearingSetup From(const Options& options);
};

// Called after each block of samples with whether it gave frames and the seconds of audio
// taken so far; returns false to stop early.
using AfterBlock = std::function<bool(bool framesCame, double seconds)>;

// Runs the receiver over `source` to its end (or to a stop: Ctrl-C, or `afterBlock`
// saying so), appending each frame taken to `out` as it is heard. Returns the pass's
// summary; a read failure is left in the source's Error().
PassSummary HearRecording(receiver::AudioSource& source, const HearingSetup& setup, ByteBuffer& out,
                          const AfterBlock& afterBlock);

// The messages for a recording that cannot be opened, and for one that could be read
// only for `seconds` of audio; `name` as messages name inputs, `error` the reader's reason.
std::string CannotOpenMessage(const std::string& name, const std::string& error);
std::string ReadBrokeOffMessage(const std::string& name, double seconds, const std::string& error);

// Runs the receiver over the recording or raw samples the options name, writing to
// `outFd` and the closing summary and any problem to `errFd`; frames written also go to
// `sharing` when there is one. Returns the exit status.
int RunRecordingDecode(const Options& options, int outFd, int errFd,
                       FrameSharing* sharing = nullptr);

}  // namespace tavo::cli
