// Writes an archive of observations for the batch benchmark: COUNT recordings of MINUTES
// minutes each, 48 kHz mono Ogg Vorbis as SatNOGS keeps them, named with their start
// time, each a pass of the beacon keyed by the seeded keyer in noise (one frame line every
// half minute or so). DISTINCT of them are keyed; the rest are copies under other names,
// which saves the encoding time on a small machine without changing what is decoded.
// usage: batch_recordings FOLDER [COUNT] [MINUTES] [DISTINCT]

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "beacon_keyer.h"

namespace {

constexpr int kRate = 48000;

std::string ObservationName(int index) {
    // One pass every 100 minutes from 2026-12-01 00:00 UTC, as a satellite comes round.
    const int minutes = index * 100;
    char name[96];
    std::snprintf(name, sizeof name, "satnogs_%d_2026-12-%02dT%02d-%02d-00.ogg", 8800000 + index,
                  1 + minutes / 1440, minutes / 60 % 24, minutes % 60);
    return name;
}

std::vector<float> Pass(int seed, double seconds) {
    tavo::testing_support::KeyerSettings settings;
    settings.sampleRate = kRate;
    settings.snrDb = 6.0;
    settings.toneHz = 700.0 + 50.0 * (seed % 8);
    settings.wpm = 16.0 + seed % 9;
    settings.lineGapSeconds = 18.0;
    settings.leadSeconds = 5.0;
    settings.seed = static_cast<std::uint64_t>(seed);
    // About one line per half minute; keyed again with more lines if the pass is short.
    std::size_t lines = static_cast<std::size_t>(seconds / 30.0) + 1;
    for (;;) {
        std::vector<std::string> text;
        for (const std::string& frame :
             tavo::testing_support::RandomFrames(lines, static_cast<std::uint64_t>(seed)))
            text.push_back(tavo::testing_support::BeaconLine(frame, seed % 2 == 0));
        auto audio = tavo::testing_support::KeyBeacon(text, settings);
        const auto wanted = static_cast<std::size_t>(seconds * kRate);
        if (audio.samples.size() >= wanted) {
            audio.samples.resize(wanted);
            return audio.samples;
        }
        lines += lines / 4 + 1;
    }
}

bool WriteOgg(const std::string& path, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // In blocks: libvorbis's encoder fails on one very large write.
    constexpr std::size_t kBlock = 4096;
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
        const std::size_t count = std::min(kBlock, samples.size() - at);
        sf_writef_float(file, samples.data() + at, static_cast<sf_count_t>(count));
    }
    return sf_close(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: batch_recordings FOLDER [COUNT] [MINUTES] [DISTINCT]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 40;
    const double minutes = argc > 3 ? std::atof(argv[3]) : 10.0;
    const int distinct = argc > 4 ? std::atoi(argv[4]) : count;
    if (count < 1 || minutes <= 0.0 || distinct < 1) {
        std::fprintf(stderr, "batch_recordings: COUNT, MINUTES and DISTINCT must be positive\n");
        return 2;
    }
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path path = folder / ObservationName(i);
        if (i < distinct) {
            if (!WriteOgg(path.string(), Pass(i + 1, minutes * 60.0)))
                return 1;
        } else {
            std::filesystem::copy_file(folder / ObservationName(i % distinct), path,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    return 0;
}
