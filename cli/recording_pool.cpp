/*
 * Worker threads claim file indexes from next_ under the mutex, decode without holding it, and
 * publish each result in that index's Job. The consumer waits in Take, writes the result and calls
 * WrittenUpTo, which moves the window on and lets waiting workers start more. One condition
 * variable serves both sides, so changes are announced with notify_all.
 */
#include "cli/recording_pool.h"

#include <algorithm>

#include "cli/command_basics.h"
#include "core/utc_time.h"
#include "receiver/audio_source.h"

namespace tavo::cli {

namespace {

// Files a worker may run ahead of the writer: enough that one long recording at the head
// does not leave the others idle, few enough that waiting results stay small.
constexpr std::size_t kAheadPerWorker = 4;

}  // namespace

// The atomics are updated by the decoding worker without the lock while Standing reads them.
// Atomics cannot be moved, so the vector holds jobs by pointer.
struct RecordingPool::Job {
    std::atomic<double> seconds{0.0};
    std::atomic<double> totalSeconds{0.0};
    std::atomic<std::uint64_t> frames{0};
    bool started = false;  // these three with mutex_ held
    bool done = false;
    std::unique_ptr<RecordingResult> result;
};

RecordingPool::RecordingPool(const std::vector<ListedFile>& files, const HearingSetup& setup,
                             const RecordWriter& writer, bool keepShared, int workers)
    : files_(files),
      setup_(setup),
      writer_(writer),
      keepShared_(keepShared),
      ahead_(kAheadPerWorker * static_cast<std::size_t>(std::max(workers, 1))) {
    // Other kinds of file get a job too, so one index fits both files_ and jobs_. The threads
    // start last because they use jobs_ at once.
    jobs_.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        jobs_.push_back(std::make_unique<Job>());
    for (int i = 0; i < workers; ++i)
        threads_.emplace_back([this] { Work(); });
}

RecordingPool::~RecordingPool() {
    // Without this, join would wait on workers asleep at the window.
    Stop();
    for (std::thread& thread : threads_)
        thread.join();
}

void RecordingPool::Stop() {
    {
        // Although stop_ is atomic, it is set under the mutex so that a worker about to sleep
        // cannot miss the change.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
}

void RecordingPool::WrittenUpTo(std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        written_ = std::max(written_, index);
    }
    changed_.notify_all();
}

std::optional<RecordingResult> RecordingPool::Take(std::size_t index,
                                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    Job& job = *jobs_[index];
    // A file of another kind, or one not started before a stop, never becomes done and only times
    // out.
    if (!changed_.wait_for(lock, timeout, [&] { return job.done; }))
        return std::nullopt;
    RecordingResult result = std::move(*job.result);
    job.result.reset();
    return result;
}

PoolStanding RecordingPool::Standing() const {
    std::lock_guard lock(mutex_);
    PoolStanding standing;
    for (std::size_t i = written_; i < next_ && i < jobs_.size(); ++i) {
        const Job& job = *jobs_[i];
        if (!job.started)
            continue;
        const double seconds = job.seconds;
        const double total = job.totalSeconds;
        standing.audioSeconds += seconds;
        standing.frames += job.frames;
        // A recording of unknown length adds no bytes. One of 4,000,000 bytes with 30 of 120 s
        // decoded adds 1,000,000.
        if (total > 0.0)
            standing.bytes += double(files_[i].bytes) * std::min(1.0, seconds / total);
    }
    return standing;
}

void RecordingPool::Work() {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // With 3 workers ahead_ is 12, so while written_ is 5, index 16 may start and 17
            // waits.
            changed_.wait(
                lock, [&] { return stop_ || next_ >= jobs_.size() || next_ < written_ + ahead_; });
            while (next_ < jobs_.size() && files_[next_].kind != InputKind::kRecording)
                ++next_;
            if (stop_ || next_ >= jobs_.size())
                return;
            // Passing over other files may have carried next_ beyond the window: with ahead_ 4,
            // written_ 0 and logs at 3 and 4, it goes from 3 to 5, and the worker must wait again.
            if (next_ >= written_ + ahead_)
                continue;
            index = next_++;
            jobs_[index]->started = true;
        }
        Decode(index);
        changed_.notify_all();
    }
}

void RecordingPool::Decode(std::size_t index) {
    Job& job = *jobs_[index];
    auto result = std::make_unique<RecordingResult>();
    const std::string& path = files_[index].path;
    std::string error;
    const std::unique_ptr<receiver::AudioSource> source = receiver::OpenRecording(path, error);
    if (!source) {
        result->problem = CannotOpenMessage(path, error);
    } else {
        if (source->TotalSamples() > 0)
            job.totalSeconds = double(source->TotalSamples()) / source->SampleRate();
        // Each decode needs its own copy: SetFile changes the writer, and even its const methods
        // may update the mutable status cache.
        RecordWriter writer = writer_;
        writer.SetFile(path);
        HearingSetup setup = setup_;
        setup.writer = &writer;
        setup.startMs = StartFromFileName(path);
        // Frames are counted even when none are kept; the letters are copied because they arrive
        // as a view.
        setup.share = [&](std::string_view letters, std::optional<std::int64_t> utcMs) {
            ++job.frames;
            if (keepShared_)
                result->shared.push_back({std::string(letters), utcMs});
        };
        result->pass = HearRecording(*source, setup, result->records, [&](bool, double seconds) {
            job.seconds = seconds;
            return !stop_;
        });
        result->stopped = stop_ || StopRequested();
        if (const std::string readError = source->Error(); !readError.empty() && !result->stopped) {
            result->problem = ReadBrokeOffMessage(path, result->pass.seconds, readError);
        }
    }
    // Result and flag change together under the lock, so Take finds a result once done is set. A
    // file that failed to open also gets here, with its problem filled in.
    std::lock_guard lock(mutex_);
    job.result = std::move(result);
    job.done = true;
}

}  // namespace tavo::cli
