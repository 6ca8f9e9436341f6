#include "upload/frame_submitter.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "upload/sids_client.h"

namespace tavo::upload {

namespace {

// After a failure the frame at the head is tried again this much later, for as long as
// the run lasts.
constexpr auto kRetryAfter = std::chrono::seconds(30);
// The record of sent frames keeps this many of the latest; frames older than that are
// not sent twice anyway, since a run only sends what it decodes.
constexpr std::size_t kSentKept = 100000;

}  // namespace

std::string DefaultDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::string(data) + "/tavo-decoder";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/tavo-decoder";
}

FrameSubmitter::FrameSubmitter(SubmitSettings settings,
                               std::function<void(const std::string&)> tell)
    : settings_(std::move(settings)),
      tell_(std::move(tell)),
      spoolPath_(settings_.dataFolder + "/sids-spool.txt"),
      sentPath_(settings_.dataFolder + "/sids-sent.txt") {
    // Frames sent before, and frames still waiting from an earlier run (those go first).
    std::ifstream sent(sentPath_);
    std::deque<std::string> sentKeys;
    for (std::string line; std::getline(sent, line);) {
        sentKeys.push_back(line);
        if (sentKeys.size() > kSentKept)
            sentKeys.pop_front();
    }
    known_.insert(sentKeys.begin(), sentKeys.end());
    std::ifstream spool(spoolPath_);
    for (std::string line; std::getline(spool, line);) {
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first == std::string::npos ? first : first + 1);
        if (second == std::string::npos)
            continue;
        Entry entry{line.substr(0, first), line.substr(first + 1, second - first - 1),
                    line.substr(second + 1)};
        if (known_.insert(entry.key).second)
            pending_.push_back(std::move(entry));
    }
    if (settings_.dryRun) {
        for (const Entry& entry : pending_)
            tell_("would send (waiting from an earlier run): POST " + entry.url + " " + entry.body);
        return;
    }
    thread_ = std::thread(&FrameSubmitter::Run, this);
}

FrameSubmitter::~FrameSubmitter() {
    Finish();
}

void FrameSubmitter::Submit(const std::string& frameText, std::int64_t utcMs) {
    Entry entry{FrameKey(settings_.station, frameText, utcMs), settings_.url,
                SidsFormBody(settings_.station, frameText, utcMs)};
    std::lock_guard lock(mutex_);
    if (!known_.insert(entry.key).second) {
        ++summary_.duplicates;
        return;
    }
    if (settings_.dryRun) {
        tell_("would send: POST " + entry.url + " " + entry.body);
        return;
    }
    AppendToSpool(entry);
    pending_.push_back(std::move(entry));
    wake_.notify_all();
}

void FrameSubmitter::Run() {
    std::unique_lock lock(mutex_);
    bool reported = false;  // the server out of reach was said once
    for (;;) {
        wake_.wait(lock, [this] { return finishing_ || !pending_.empty(); });
        // Finishing, what is queued is still sent, up to the first failure.
        if (pending_.empty())
            return;
        const Entry entry = pending_.front();
        lock.unlock();
        const PostResult result = PostForm(entry.url, entry.body, settings_.timeoutSeconds);
        lock.lock();
        switch (result.outcome) {
            case PostResult::Outcome::kAccepted:
                ++summary_.sent;
                reported = false;
                break;
            case PostResult::Outcome::kRefused:
                ++summary_.refused;
                tell_("the server refused a frame (" + result.message + "): " + entry.body);
                break;
            case PostResult::Outcome::kFailed:
                if (!reported)
                    tell_("cannot reach " + entry.url + " (" + result.message +
                          "); frames wait in " + spoolPath_ + " and are sent later");
                reported = true;
                if (finishing_)
                    return;  // the rest waits for the next run
                wake_.wait_for(lock, kRetryAfter, [this] { return finishing_; });
                continue;  // the same frame again
        }
        pending_.pop_front();
        lock.unlock();
        RecordSent(entry.key);
        lock.lock();
    }
}

std::string FrameSubmitter::SpoolLine(const Entry& entry) {
    return entry.key + '\t' + entry.url + '\t' + entry.body + '\n';
}

void FrameSubmitter::AppendToSpool(const Entry& entry) {
    std::error_code made;
    std::filesystem::create_directories(settings_.dataFolder, made);
    std::ofstream out(spoolPath_, std::ios::app);
    out << SpoolLine(entry);
    out.flush();
    if (!out)
        tell_("cannot write the spool " + spoolPath_ + ": " + std::strerror(errno));
}

void FrameSubmitter::SaveSpool() {
    std::error_code made;
    std::filesystem::create_directories(settings_.dataFolder, made);
    // Written beside and renamed over, so a crash leaves the old spool or the new one.
    const std::string temporary = spoolPath_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const Entry& entry : pending_)
            out << SpoolLine(entry);
        out.flush();
        if (!out) {
            tell_("cannot write the spool " + temporary + ": " + std::strerror(errno));
            return;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, spoolPath_, renamed);
    if (renamed)
        tell_("cannot write the spool " + spoolPath_ + ": " + renamed.message());
}

void FrameSubmitter::RecordSent(const std::string& key) {
    std::ofstream out(sentPath_, std::ios::app);
    out << key << '\n';
}

SubmitSummary FrameSubmitter::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    if (settings_.dryRun)
        return summary_;
    // Frames sent or refused leave the spool now, once, rather than with each answer.
    SaveSpool();
    summary_.spooled = static_cast<int>(pending_.size());
    return summary_;
}

}  // namespace tavo::upload
