/*
 * Passes decoded frames to a submitter for a telemetry server and closes with a summary on
 * standard error. Create settles the station and server, with command-line values winning over
 * conf.ini, and chains signal handlers. Take then forwards frames that have a UTC time, and Finish
 * ends the submitter and reports the counts.
 */
#include "cli/frame_sharing.h"

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#include "cli/command_basics.h"
#include "settings/settings_file.h"
#include "upload/frame_submitter.h"
#include "upload/heard_frame_route.h"
#include "upload/sids_client.h"

namespace tavo::cli {

namespace {

// Stays 0 until a stop signal arrives, then holds the number of the latest one.
volatile std::sig_atomic_t stopSignal = 0;
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

// Notes which signal asked to stop, then lets the decoder's own handler see it too.
extern "C" void NoteStopSignal(int signal) {
    stopSignal = signal;
    const struct sigaction& previous = signal == SIGINT ? previousInterrupt : previousTerminate;
    // A SA_SIGINFO handler takes three arguments, and SIG_DFL and SIG_IGN are not functions to
    // call, so only a plain handler is passed the signal.
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN)
        previous.sa_handler(signal);
}

// Must follow InstallSignalHandling, because the handlers in place now are saved and called later;
// without RequestStop among them, StopRequested would stay false. It must also run only once: a
// second call would save NoteStopSignal as its own predecessor, and it would call itself
// endlessly.
void NoteStopSignals() {
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART, as the decoder's handler
    ::sigaction(SIGINT, &action, &previousInterrupt);
    ::sigaction(SIGTERM, &action, &previousTerminate);
}

// conf.ini is looked for beside the program first, as the window looks for it.
std::string ProgramFolder() {
    std::error_code error;
    // On Linux this link names the running executable; if it cannot be read, the current directory
    // is used instead.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int SharingStopSignal() {
    return stopSignal;
}

// Returns null with `error` set when the station details or the configured URL are unusable.
// Signal handlers are replaced only after those checks, so a refusal leaves them untouched.
std::unique_ptr<FrameSharing> FrameSharing::Create(const Options& options, int errFd,
                                                   std::string& error) {
    const settings::Settings conf = settings::ReadSettings(ProgramFolder());
    upload::SubmitSettings settings;
    upload::Station& station = settings.station;
    station.callsign = !options.callsign.empty() ? options.callsign
                                                 : conf.Station.callsign.value_or(std::string());
    station.noradId =
        !options.noradId.empty() ? options.noradId : conf.Station.noradId.value_or(std::string());
    // Tests whether a value was given, not its size, so --latitude 0 still overrides conf.ini.
    station.latitude = options.latitude ? options.latitude : conf.Station.latitude;
    station.longitude = options.longitude ? options.longitude : conf.Station.longitude;
    if (std::string problem = station.Problem(); !problem.empty()) {
        error = std::move(problem);
        return nullptr;
    }
    if (!options.submitUrl.empty()) {
        settings.url = options.submitUrl;
    } else if (conf.Station.submitUrl) {
        // Only the URL from conf.ini goes through this check; one from --submit-url skips this
        // branch.
        error = upload::ConfiguredUrlProblem(*conf.Station.submitUrl, conf.ConfigPath);
        if (!error.empty()) {
            error += ", or name one with --submit-url";
            return nullptr;
        }
        settings.url = *conf.Station.submitUrl;
    }
    settings.timeoutSeconds = options.submitTimeout;
    settings.dataFolder = upload::DefaultDataFolder();
    settings.dryRun = options.submitDryRun;
    settings.stopRequested = StopRequested;
    NoteStopSignals();
    auto submitter = std::make_unique<upload::FrameSubmitter>(
        std::move(settings), [errFd](const std::string& message) { WriteMessage(errFd, message); });
    return std::unique_ptr<FrameSharing>(
        new FrameSharing(errFd, std::move(submitter), options.submitDryRun));
}

FrameSharing::FrameSharing(int errFd, std::unique_ptr<upload::FrameSubmitter> submitter,
                           bool dryRun)
    : errFd_(errFd), submitter_(std::move(submitter)), dryRun_(dryRun) {}

// RunDecode's own text-log path never calls Finish, so there the summary is printed when the
// object is destroyed.
FrameSharing::~FrameSharing() {
    Finish();
}

void FrameSharing::Take(std::string_view letters, std::optional<std::int64_t> utcMs) {
    // A frame without a time is only counted here; Finish reports the total.
    if (!utcMs) {
        ++withoutTime_;
        return;
    }
    submitter_->Submit(upload::BeaconLine(letters), *utcMs);
}

void FrameSharing::Finish() {
    if (finished_)
        return;
    // Set before the work, so an explicit call followed by the destructor ends the submitter and
    // reports once.
    finished_ = true;
    const upload::SubmitSummary summary =
        StopRequested() ? submitter_->Stop() : submitter_->Finish();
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
    // Zero counts other than the sent one are left out: 3 sent and 2 rejected gives "sharing: 3
    // sent, 2 rejected by the server", followed by the note on rejected frames.
    std::string text = std::string(summary.stopped ? "sharing stopped: " : "sharing: ") +
                       std::to_string(summary.sent) + " sent";
    if (summary.rejected > 0)
        text += ", " + std::to_string(summary.rejected) + " rejected by the server";
    if (summary.sentBefore > 0)
        text += ", " + Counted(summary.sentBefore, "frame", "frames") + " sent before";
    if (summary.rejectedBefore > 0)
        text += ", " + Counted(summary.rejectedBefore, "frame", "frames") + " rejected before";
    if (summary.notKept > 0)
        text += ", " + Counted(summary.notKept, "frame", "frames") + " not kept";
    if (summary.waiting > 0)
        text += ", " + std::to_string(summary.waiting) + " waiting in " + submitter_->SpoolPath() +
                (summary.stopped || summary.gaveUp ? " for the next run" : "");
    if (summary.rejected > 0 || summary.rejectedBefore > 0)
        text += "; rejected frames are listed, with the server's reasons, in the same file";
    WriteMessage(errFd_, text);
}

}  // namespace tavo::cli
