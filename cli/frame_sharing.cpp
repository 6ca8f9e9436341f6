#include "cli/frame_sharing.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "cli/command_basics.h"
#include "settings/settings_file.h"
#include "upload/frame_submitter.h"

namespace tavo::cli {

namespace {

// conf.ini is looked for beside the program first, as the window looks for it.
std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

}  // namespace

std::unique_ptr<FrameSharing> FrameSharing::Create(const Options& options, int errFd,
                                                   std::string& error) {
    const settings::Settings conf = settings::ReadSettings(ProgramFolder());
    upload::SubmitSettings settings;
    upload::Station& station = settings.station;
    station.callsign = !options.callsign.empty() ? options.callsign
                                                 : conf.Station.callsign.value_or(std::string());
    station.noradId =
        !options.noradId.empty() ? options.noradId : conf.Station.noradId.value_or(std::string());
    station.latitude = options.latitude ? options.latitude : conf.Station.latitude;
    station.longitude = options.longitude ? options.longitude : conf.Station.longitude;
    if (std::string problem = station.Problem(); !problem.empty()) {
        error = std::move(problem);
        return nullptr;
    }
    if (!options.submitUrl.empty())
        settings.url = options.submitUrl;
    settings.timeoutSeconds = options.submitTimeout;
    settings.dataFolder = upload::DefaultDataFolder();
    settings.dryRun = options.submitDryRun;
    const std::string dataFolder = settings.dataFolder;
    auto submitter = std::make_unique<upload::FrameSubmitter>(
        std::move(settings), [errFd](const std::string& message) { WriteMessage(errFd, message); });
    return std::unique_ptr<FrameSharing>(
        new FrameSharing(errFd, std::move(submitter), options.submitDryRun, dataFolder));
}

FrameSharing::FrameSharing(int errFd, std::unique_ptr<upload::FrameSubmitter> submitter,
                           bool dryRun, std::string dataFolder)
    : errFd_(errFd),
      submitter_(std::move(submitter)),
      dryRun_(dryRun),
      dataFolder_(std::move(dataFolder)) {}

FrameSharing::~FrameSharing() {
    Finish();
}

void FrameSharing::Take(std::string_view letters, std::optional<std::int64_t> utcMs) {
    if (!utcMs) {
        ++withoutTime_;
        return;
    }
    submitter_->Submit("QZ0SAT " + std::string(letters), *utcMs);
}

void FrameSharing::Finish() {
    if (finished_)
        return;
    finished_ = true;
    const upload::SubmitSummary summary = submitter_->Finish();
    if (withoutTime_ > 0)
        WriteMessage(errFd_, std::to_string(withoutTime_) +
                                 (withoutTime_ == 1 ? " frame" : " frames") +
                                 " not sent: no UTC time is known (stamped log lines "
                                 "need --timestamps; a recording needs --start or a name "
                                 "holding its start)");
    if (dryRun_) {
        WriteMessage(errFd_, "dry run: nothing was sent");
        return;
    }
    std::string text = "sharing: " + std::to_string(summary.sent) + " sent";
    if (summary.refused > 0)
        text += ", " + std::to_string(summary.refused) + " refused by the server";
    if (summary.duplicates > 0)
        text += ", " + std::to_string(summary.duplicates) + " already sent or waiting";
    if (summary.spooled > 0)
        text += ", " + std::to_string(summary.spooled) + " waiting in " + dataFolder_ +
                "/sids-spool.txt for the next run";
    WriteMessage(errFd_, text);
}

}  // namespace tavo::cli
