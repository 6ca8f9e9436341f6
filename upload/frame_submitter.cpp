/*
 * Takes frames from the decoder's thread to a sending thread: Submit adds to handedIn_ and
 * returns, and Run moves the batch into the spool, then claims, posts and records one frame per
 * turn of its loop. mutex_ guards handedIn_, summary_ and the finishing and stopping flags, and is
 * let go around spool and network calls. failures_, resumeAt_ and status_ go without it, because
 * only the sending thread uses them once it runs. End sets a flag, joins the thread and stores
 * what was handed in last.
 */
#include "upload/frame_submitter.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "upload/sids_client.h"

namespace tavo::upload {

namespace {

using Clock = std::chrono::steady_clock;

// Prompt: a stop request is noticed within this while waiting.
constexpr auto kPollSlice = std::chrono::milliseconds(100);
// Neighbourly: with nothing to send, the spool is looked at again this often for frames
// other programs left there.
constexpr auto kIdleLook = std::chrono::seconds(30);

// The time in a frame's key ("99123 2026-12-13T02:30:15.000Z 515A..."), for messages.
std::string HeardAt(const std::string& key) {
    // In the key above first is 5 and second is 30, so the 24 characters from position 6 are
    // returned. A key with fewer than two spaces is returned whole.
    const std::size_t first = key.find(' ');
    const std::size_t second = first == std::string::npos ? first : key.find(' ', first + 1);
    return second == std::string::npos ? key : key.substr(first + 1, second - first - 1);
}

std::string SecondsText(std::chrono::milliseconds pause) {
    // Adding 50 rounds to the nearest tenth: 1250 ms gives 13 and "1.3 s", 2000 ms gives 20 and "2
    // s".
    const auto tenths = (pause.count() + 50) / 100;
    return std::to_string(tenths / 10) +
           (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : std::string()) + " s";
}

}  // namespace

std::string DefaultDataFolder() {
    // A relative XDG_DATA_HOME is ignored. Without HOME either, the folder lies under the current
    // directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::string(data) + "/tavo-decoder";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/tavo-decoder";
}

FrameSubmitter::FrameSubmitter(SubmitSettings settings,
                               std::function<void(const std::string&)> tell,
                               std::function<void(const SharingStatus&)> statusChanged)
    : settings_(std::move(settings)),
      tell_(std::move(tell)),
      statusChanged_(std::move(statusChanged)),
      spoolPath_(FrameSpool::PathIn(settings_.dataFolder)),
      resumeAt_(Clock::now()) {
    if (settings_.dryRun)
        return;
    spool_ = std::make_unique<FrameSpool>(settings_.dataFolder);
    if (const std::string problem = spool_->Problem(); !problem.empty()) {
        tell_(problem + "; frames are not shared");
        spool_.reset();
        return;
    }
    // Announce changes status_ without a lock, so this first call has to come before the thread
    // starts.
    Announce();
    thread_ = std::thread(&FrameSubmitter::Run, this);
}

FrameSubmitter::~FrameSubmitter() {
    Stop();
}

void FrameSubmitter::Submit(const std::string& frameText, std::int64_t utcMs) {
    FrameSpool::Frame frame{FrameKey(settings_.station, frameText, utcMs),
                            SidsFormBody(settings_.station, frameText, utcMs)};
    std::lock_guard lock(mutex_);
    // In a dry run tell_ is called on the caller's thread with mutex_ held, so it must not call
    // Submit, Finish or Stop.
    if (settings_.dryRun) {
        tell_("would send: POST " + DisplayedUrl(settings_.url) + " " + frame.body);
        return;
    }
    if (!spool_) {
        ++summary_.notKept;
        return;
    }
    handedIn_.push_back(std::move(frame));
    wake_.notify_all();
}

bool FrameSubmitter::StopAsked() const {
    return settings_.stopRequested && settings_.stopRequested();
}

void FrameSubmitter::StoreHandedIn(std::unique_lock<std::mutex>& lock) {
    if (handedIn_.empty() || !spool_)
        return;
    // The batch is swapped out and the lock released, so Submit need not wait while the spool
    // waits for the disk or another program. The check for an empty batch above matters, because
    // an empty answer from Queue is read as failure. Frames that fail are counted in notKept and
    // not queued again.
    std::vector<FrameSpool::Frame> frames;
    frames.swap(handedIn_);
    lock.unlock();
    const std::vector<FrameSpool::Known> known = spool_->Queue(frames);
    if (known.empty())
        tell_(spool_->Problem() + "; " + std::to_string(frames.size()) +
              (frames.size() == 1 ? " frame was" : " frames were") + " not kept");
    lock.lock();
    if (known.empty())
        summary_.notKept += static_cast<int>(frames.size());
    for (const FrameSpool::Known k : known) {
        summary_.sentBefore += k == FrameSpool::Known::kSent ? 1 : 0;
        summary_.rejectedBefore += k == FrameSpool::Known::kRejected ? 1 : 0;
    }
}

void FrameSubmitter::Run() {
    // Signals are the program's business: they reach its other threads, where a blocked
    // read returns to notice them, and never interrupt a request here.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mutex_);
    bool idle = false;  // nothing to send at the last look
    for (;;) {
        // Read before StoreHandedIn, which empties handedIn_.
        const bool newFrames = !handedIn_.empty();
        // Frames reach the spool before anything else, so a stop or a crash keeps them.
        StoreHandedIn(lock);
        if (newFrames) {
            lock.unlock();
            Announce();
            lock.lock();
        }
        if (stopping_ || StopAsked()) {
            summary_.stopped = true;
            return;
        }
        // Only finishing can give up: with tries at 3, after the third failure in a row, or
        // earlier when the pause left is longer than longestPauseWhenFinishing. With tries at 0 it
        // goes on until a stop.
        const int tries = settings_.retry.triesWhenFinishing;
        if (finishing_ && tries > 0 && failures_ > 0 &&
            (failures_ >= tries ||
             resumeAt_ - Clock::now() > settings_.retry.longestPauseWhenFinishing)) {
            summary_.gaveUp = true;
            tell_("gave up after " + std::to_string(failures_) +
                  " tries in a row: " + status_.lastProblem);
            return;
        }
        // Only an idle wait is cut short. The pause after a failure stands, so new frames do not
        // make a failing server be asked sooner.
        if (idle && (newFrames || finishing_)) {
            idle = false;
            resumeAt_ = Clock::now();
        }
        // Nothing notifies wake_ when stopRequested turns true, so even a 30 s wait is cut into
        // slices of at most 100 ms.
        if (const auto now = Clock::now(); now < resumeAt_) {
            wake_.wait_for(lock, std::min<Clock::duration>(kPollSlice, resumeAt_ - now));
            continue;
        }
        lock.unlock();
        const std::optional<FrameSpool::Frame> frame = spool_->Claim();
        if (!frame) {
            const std::string problem = spool_->Problem();
            if (!problem.empty())
                tell_(problem);
            // The lock was free during Claim, so frames may have been handed in since; finishing
            // then takes another turn to store them.
            lock.lock();
            // Frames other senders hold are theirs to send, or the next run's if they die.
            if (finishing_ && handedIn_.empty())
                return;
            idle = true;
            resumeAt_ = Clock::now() + kIdleLook;
            continue;
        }
        Post(*frame);
        Announce();
        lock.lock();
    }
}

void FrameSubmitter::Post(const FrameSpool::Frame& frame) {
    const PostResult result = PostForm(settings_.url, frame.body, settings_.timeoutSeconds);
    bool recorded = true;
    switch (result.outcome) {
        case PostResult::Outcome::kAccepted: {
            recorded = spool_->MarkSent(frame.key);
            failures_ = 0;
            std::lock_guard lock(mutex_);
            ++summary_.sent;
            break;
        }
        case PostResult::Outcome::kRejected: {
            recorded = spool_->MarkRejected(frame.key, result.message);
            failures_ = 0;  // the server answers; other frames may well pass
            tell_("the server rejected the frame heard at " + HeardAt(frame.key) + " (" +
                  result.message + "); it is set aside in the rejected list of " + spoolPath_);
            std::lock_guard lock(mutex_);
            ++summary_.rejected;
            break;
        }
        case PostResult::Outcome::kRetry: {
            recorded = spool_->Release(frame.key);
            // Counted before PauseAfter, so the first failure passes 1. Only that first one in a
            // row is told to the user; later ones show in status_.
            ++failures_;
            const auto pause = PauseAfter(settings_.retry, failures_, result.retryAfterSeconds);
            resumeAt_ = Clock::now() + pause;
            status_.lastProblem = result.message;
            status_.lastProblemAt = std::chrono::system_clock::now();
            status_.nextTryIn = pause;
            if (failures_ == 1)
                tell_(result.message + "; frames wait and are tried again, the next time in " +
                      SecondsText(pause));
            break;
        }
    }
    // The frame stays claimed until this sender ends, and then waits again.
    if (!recorded)
        tell_(spool_->Problem());
}

void FrameSubmitter::Announce() {
    if (!statusChanged_ || !spool_)
        return;
    // If counting fails, the last known numbers are sent again.
    if (const std::optional<FrameSpool::Counts> counts = spool_->Count()) {
        status_.waiting = counts->waiting;
        status_.rejected = counts->rejected;
    }
    statusChanged_(status_);
}

// Only the first call decides between finishing and stopping; later ones, such as the destructor's
// Stop after Finish, just return the summary. The join lasts at least until the request in flight
// ends.
SubmitSummary FrameSubmitter::End(bool finish) {
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return summary_;
        ended_ = true;
        (finish ? finishing_ : stopping_) = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    std::unique_lock lock(mutex_);
    // Frames handed in after the thread's last look are kept all the same.
    StoreHandedIn(lock);
    if (spool_) {
        lock.unlock();
        const std::optional<FrameSpool::Counts> counts = spool_->Count();
        lock.lock();
        summary_.waiting = counts ? counts->waiting : 0;
    }
    return summary_;
}

SubmitSummary FrameSubmitter::Finish() {
    return End(true);
}

SubmitSummary FrameSubmitter::Stop() {
    return End(false);
}

}  // namespace tavo::upload
