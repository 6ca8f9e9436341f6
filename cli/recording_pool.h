#pragma once

// Recordings decoded side by side on worker threads, a bounded stretch ahead of the
// writer: a worker takes the next recording only while fewer than a few per worker wait
// to be written, so memory grows with the number of workers, not of files. Results are
// taken in the files' order, whatever order they finish in.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/byte_buffer.h"
#include "cli/input_listing.h"
#include "cli/pass_summary.h"
#include "cli/record_writer.h"
#include "cli/recording_decode.h"

namespace tavo::cli {

// A frame to hand to sharing once its file's records are written.
struct SharedFrame {
    std::string letters;
    std::optional<std::int64_t> utcMs;
};

struct RecordingResult {
    ByteBuffer records;
    std::vector<SharedFrame> shared;  // only when sharing is asked for
    PassSummary pass;
    std::string problem;   // a message when the file could not be read, or not to its end
    bool stopped = false;  // the run was stopped before the file's end
};

// What the recordings in hand have done so far.
struct PoolStanding {
    double audioSeconds = 0.0;
    std::uint64_t frames = 0;
    double bytes = 0.0;  // the files' bytes times the share of each decoded
};

class RecordingPool {
  public:
    // Decodes the recordings among `files` (other kinds are passed over) with `setup`
    // (its writer and start are set per file: `writer` with the file's path, the start
    // from the file's name), on `workers` threads. `keepShared`: keep each taken frame for
    // sharing. `files` must outlive the pool.
    RecordingPool(const std::vector<ListedFile>& files, const HearingSetup& setup,
                  const RecordWriter& writer, bool keepShared, int workers);
    ~RecordingPool();
    RecordingPool(const RecordingPool&) = delete;
    RecordingPool& operator=(const RecordingPool&) = delete;

    // The result of recording `index` once it is done; empty when it is not done within
    // `timeout`. Taken once.
    std::optional<RecordingResult> Take(std::size_t index, std::chrono::milliseconds timeout);

    // Every file before `index` has been written: the workers may go further.
    void WrittenUpTo(std::size_t index);

    // The recordings started and not yet taken.
    PoolStanding Standing() const;

    // Makes the workers stop at their next block and start nothing new.
    void Stop();

  private:
    struct Job;
    void Work();
    void Decode(std::size_t index);

    const std::vector<ListedFile>& files_;
    HearingSetup setup_;
    const RecordWriter& writer_;
    bool keepShared_;
    std::size_t ahead_;  // how far past the last file written the workers may start

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Job>> jobs_;  // one per file; a job's memory goes once taken
    std::size_t next_ = 0;                    // the next file a worker looks at
    std::size_t written_ = 0;                 // files before this one are written
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace tavo::cli
