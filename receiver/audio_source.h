#pragma once

// Where the receiver's samples come from: a recording (WAV, FLAC, Ogg Vorbis and the other
// formats libsndfile reads, recognised by their content) or raw signed 16-bit mono
// samples from a file descriptor, as SDR programs pipe them. Either way the samples come
// out mono, full scale +-1: a recording of several channels gives the one that carries a
// tone far more clearly than the others, or else their mix.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavo::receiver {

// True when `head` (the first bytes of a file) starts like a recording libsndfile reads.
bool LooksLikeRecording(std::string_view head);

class AudioSource {
  public:
    virtual ~AudioSource() = default;

    // Samples per second.
    virtual double SampleRate() const = 0;

    // Reads up to `count` mono samples. Returns how many; 0 at the end or on an error
    // (see Error).
    virtual std::size_t Read(float* samples, std::size_t count) = 0;

    // Samples in the whole input, or -1 when that is not known beforehand (a pipe).
    virtual std::int64_t TotalSamples() const { return -1; }

    // Why reading stopped early: a truncated or corrupt recording, a failed read. Empty
    // when the input simply ended.
    virtual std::string Error() const = 0;
};

// Opens a recording. On failure returns null and sets `error`.
std::unique_ptr<AudioSource> OpenRecording(const std::string& path, std::string& error);

// Raw signed 16-bit little-endian mono samples at `sampleRate` from `fd` (not closed).
std::unique_ptr<AudioSource> OpenRawSamples(int fd, double sampleRate);

}  // namespace tavo::receiver
