#pragma once

// tavo-decode's --submit: the frames it decodes, with their UTC times, go to a SiDS
// telemetry server through the uploader; what happened is said on standard error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace tavo::upload {
class FrameSubmitter;
}

namespace tavo::cli {

class FrameSharing {
  public:
    // Sets up sharing from the options, with conf.ini's CALLSIGN, LATITUDE, LONGITUDE,
    // NORAD_ID and SUBMIT_URL for what they leave out. On a missing or unusable setting
    // returns null and sets `error`.
    static std::unique_ptr<FrameSharing> Create(const Options& options, int errFd,
                                                std::string& error);
    ~FrameSharing();

    // One decoded frame: its 11 letters, and its UTC time when known. A frame without a
    // time is not sent; Finish says how many there were and why.
    void Take(std::string_view letters, std::optional<std::int64_t> utcMs);

    // Sends what waits in the spool (retrying a failing server a few times) and writes the
    // summary; after SIGINT or SIGTERM, only the request in flight ends and the rest waits.
    void Finish();

  private:
    FrameSharing(int errFd, std::unique_ptr<upload::FrameSubmitter> submitter, bool dryRun);

    int errFd_;
    std::unique_ptr<upload::FrameSubmitter> submitter_;
    bool dryRun_;
    std::uint64_t withoutTime_ = 0;
    bool finished_ = false;
};

// SIGINT or SIGTERM when one of them stopped a run that shares frames, else 0: such a run
// exits with 128 plus the signal's number, as shells expect of an interrupted program.
int SharingStopSignal();

}  // namespace tavo::cli
