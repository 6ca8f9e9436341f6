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
    // Sets up sharing from the options, with conf.ini's CALLSIGN, LATITUDE, LONGITUDE and
    // NORAD_ID for what they leave out. On a missing setting returns null and sets `error`.
    static std::unique_ptr<FrameSharing> Create(const Options& options, int errFd,
                                                std::string& error);
    ~FrameSharing();

    // One decoded frame: its 11 letters, and its UTC time when known. A frame without a
    // time is not sent; Finish says how many there were and why.
    void Take(std::string_view letters, std::optional<std::int64_t> utcMs);

    // Sends what is still queued (up to the first failure) and writes the summary.
    void Finish();

  private:
    FrameSharing(int errFd, std::unique_ptr<upload::FrameSubmitter> submitter, bool dryRun,
                 std::string dataFolder);

    int errFd_;
    std::unique_ptr<upload::FrameSubmitter> submitter_;
    bool dryRun_;
    std::string dataFolder_;
    std::uint64_t withoutTime_ = 0;
    bool finished_ = false;
};

}  // namespace tavo::cli
