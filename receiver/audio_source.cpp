#include "receiver/audio_source.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "receiver/channel_choice.h"
#include "receiver/receiver_timing.h"

namespace tavo::receiver {

bool LooksLikeRecording(std::string_view head) {
    const auto startsWith = [&](std::string_view magic) {
        return head.substr(0, magic.size()) == magic;
    };
    const bool riff = (startsWith("RIFF") || startsWith("RF64") || startsWith("RIFX")) &&
                      head.size() >= 12 && head.substr(8, 4) == "WAVE";
    return riff || startsWith("fLaC") || startsWith("OggS") ||
           (startsWith("FORM") && head.size() >= 12 &&
            (head.substr(8, 4) == "AIFF" || head.substr(8, 4) == "AIFC")) ||
           startsWith(".snd") || startsWith("caff") || startsWith("wvpk");
}

namespace {

// An Ogg stream is whole when every page is: each holds the bytes its segment table
// promises and passes its checksum. The end-of-stream flag proves nothing either way:
// some recorders (SatNOGS stations among them) leave it off a complete last page.
std::string OggDamage(std::FILE* file) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::string note;
    for (;;) {
        ogg_page page;
        const long step = ogg_sync_pageseek(&sync, &page);
        if (step > 0)
            continue;  // one whole page with a good checksum
        if (step < 0) {
            // Bytes skipped: a page whose checksum fails, or no page where one should be.
            note = "the recording is damaged (an Ogg page fails its checksum)";
            break;
        }
        char* buffer = ogg_sync_buffer(&sync, 65536);
        const std::size_t n = std::fread(buffer, 1, 65536, file);
        if (n == 0) {
            if (sync.fill > sync.returned)
                note = "the recording ends early (truncated)";  // a page cut short
            break;
        }
        ogg_sync_wrote(&sync, static_cast<long>(n));
    }
    ogg_sync_clear(&sync);
    return note;
}

// libsndfile reads a cut-off recording up to where it stops without a word, so the end of
// the file is checked against what its own structure promises.
std::string TruncationOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    std::string note;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    unsigned char head[12] = {};
    std::fseek(file, 0, SEEK_SET);
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    const auto le32 = [](const unsigned char* b) {
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24;
    };
    if (got == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        // Walk the chunks to "data" and compare its declared size with the file.
        long at = 12;
        unsigned char chunk[8];
        while (std::fseek(file, at, SEEK_SET) == 0 && std::fread(chunk, 1, 8, file) == 8) {
            const long length = static_cast<long>(le32(chunk + 4));
            if (std::memcmp(chunk, "data", 4) == 0) {
                if (length != 0 && length != 0x7FFFFFFF && at + 8 + length > size)
                    note = "the recording ends early (truncated)";
                break;
            }
            at += 8 + length + (length & 1);
        }
    } else if (got >= 4 && std::memcmp(head, "OggS", 4) == 0) {
        std::fseek(file, 0, SEEK_SET);
        note = OggDamage(file);
    }
    std::fclose(file);
    return note;
}

class RecordingSource final : public AudioSource {
  public:
    RecordingSource(SNDFILE* file, const SF_INFO& info, std::string path)
        : file_(file),
          info_(info),
          path_(std::move(path)),
          weights_(ChannelWeights(path_, info.channels)) {}
    ~RecordingSource() override { sf_close(file_); }
    RecordingSource(const RecordingSource&) = delete;
    RecordingSource& operator=(const RecordingSource&) = delete;

    double SampleRate() const override { return info_.samplerate; }
    std::int64_t TotalSamples() const override { return info_.frames; }

    std::size_t Read(float* samples, std::size_t count) override {
        const auto channels = static_cast<std::size_t>(info_.channels);
        interleaved_.resize(count * channels);
        const sf_count_t got =
            sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(count));
        if (got <= 0) {
            NoteEnd();
            return 0;
        }
        const auto frames = static_cast<std::size_t>(got);
        read_ += got;
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c)
                sum += weights_[c] * interleaved_[i * channels + c];
            samples[i] = sum;
        }
        return frames;
    }

    std::string Error() const override { return error_; }

  private:
    void NoteEnd() {
        if (ended_)
            return;
        ended_ = true;
        if (sf_error(file_) != SF_ERR_NO_ERROR)
            error_ = sf_strerror(file_);
        else
            error_ = TruncationOf(path_);
    }

    SNDFILE* file_;
    SF_INFO info_;
    std::string path_;
    std::vector<float> weights_;  // of each channel in the mono mix
    bool ended_ = false;
    std::vector<float> interleaved_;
    sf_count_t read_ = 0;
    std::string error_;
};

class RawSource final : public AudioSource {
  public:
    RawSource(int fd, double rate) : fd_(fd), rate_(rate) {}

    double SampleRate() const override { return rate_; }

    std::size_t Read(float* samples, std::size_t count) override {
        bytes_.resize(count * 2);
        // A sample split across two reads keeps its first byte in carry_.
        std::size_t have = carry_.size();
        if (have > 0)
            std::memcpy(bytes_.data(), carry_.data(), have);
        carry_.clear();
        while (have < 2) {
            const ssize_t got = ::read(fd_, bytes_.data() + have, bytes_.size() - have);
            if (got < 0 && errno == EINTR)
                return 0;  // a signal to stop (Ctrl-C) ends the live input
            if (got < 0) {
                error_ = std::strerror(errno);
                return 0;
            }
            if (got == 0)
                return 0;  // an odd last byte is no sample
            have += static_cast<std::size_t>(got);
        }
        const std::size_t whole = have / 2;
        for (std::size_t i = 0; i < whole; ++i) {
            const auto low = static_cast<unsigned char>(bytes_[2 * i]);
            const auto high = static_cast<unsigned char>(bytes_[2 * i + 1]);
            const auto value =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
            samples[i] = static_cast<float>(value) / 32768.0f;
        }
        if (have % 2 != 0)
            carry_.push_back(bytes_[have - 1]);
        return whole;
    }

    std::string Error() const override { return error_; }

  private:
    int fd_;
    double rate_;
    std::vector<char> bytes_;
    std::vector<char> carry_;
    std::string error_;
};

}  // namespace

std::unique_ptr<AudioSource> OpenRecording(const std::string& path, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < kLowestInputRate ||
        info.samplerate > kHighestInputRate) {
        error = "sample rate " + std::to_string(info.samplerate) + " Hz is outside " +
                InputRateRangeText() + " Hz";
        sf_close(file);
        return nullptr;
    }
    return std::make_unique<RecordingSource>(file, info, path);
}

std::unique_ptr<AudioSource> OpenRawSamples(int fd, double sampleRate) {
    return std::make_unique<RawSource>(fd, sampleRate);
}

}  // namespace tavo::receiver
