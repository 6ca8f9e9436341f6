// How well and how fast the receiver hears the beacon, beside the pipeline a station uses
// today (multimon-ng's Morse decoder writing text for tavo-decode).
//
// For each condition a pass of random frames is keyed (by this project's keyer, and once
// by ebook2cw with noise from sox), heard by the receiver and, on the very same samples,
// by multimon-ng; the table gives frame recall (frames decoded exactly, in order) and the
// wrong frames each emitted. Then the speed on a ten-minute 48 kHz Ogg Vorbis pass, and
// the memory over an hour of streamed samples.
//
// `receiver_bench --help` lists the options. The full run takes about six minutes; --quick
// gives a first look, --latency only the latency.
//
// Before the table: the memory over an hour streamed, and how soon after its last letter
// a frame comes out when the samples arrive live.
//
// The frames count only when the receiver stands behind them (its default confidence
// bar); multimon-ng's text is cut into lines at each call sign, as a station would.

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "command_line.h"
#include "peer_decoder.h"
#include "receiver/audio_source.h"
#include "receiver/cw_receiver.h"

namespace {

using tavo::testing_support::KeyerSettings;
namespace fs = std::filesystem;

using tavo::bench::kPeerRate;
using tavo::bench::ParseCount;
using tavo::bench::RunCapture;

struct Score {
    std::size_t sent = 0;
    std::size_t recalled = 0;
    std::size_t written = 0;
    std::size_t wrong = 0;
};

// A lower confidence bar than the default, to show what it would trade.
constexpr double kLowerBar = 0.7;

struct Pass {
    std::vector<std::string> frames;
    std::vector<double> starts;
    std::vector<float> samples;
    int rate = kPeerRate;
};

Pass KeyPass(std::size_t count, const KeyerSettings& base, std::uint64_t seed) {
    Pass pass;
    pass.frames = tavo::testing_support::RandomFrames(count, seed);
    KeyerSettings settings = base;
    settings.seed = seed;
    std::vector<std::string> lines;
    for (const std::string& frame : pass.frames)
        lines.push_back(tavo::testing_support::BeaconLine(frame, false));
    auto audio = tavo::testing_support::KeyBeacon(lines, settings);
    pass.samples = std::move(audio.samples);
    pass.rate = settings.sampleRate;
    for (const auto& line : audio.lines)
        pass.starts.push_back(line.startSeconds);
    return pass;
}

// Counts one emitted frame: recalled when it is a sent frame after the last one
// recalled (and, where both starts are known, within a second of it).
void Count(Score& score, std::size_t& next, const Pass& pass, const std::string& letters,
           double startSeconds) {
    ++score.written;
    for (std::size_t i = next; i < pass.frames.size(); ++i) {
        const bool timely = pass.starts[i] < 0.0 || startSeconds < 0.0 ||
                            std::abs(pass.starts[i] - startSeconds) < 1.0;
        if (timely && pass.frames[i] == letters) {
            ++score.recalled;
            next = i + 1;
            return;
        }
    }
    ++score.wrong;
}

// The receiver's score at its default confidence bar and at the lower one.
std::pair<Score, Score> HearWithReceiver(const Pass& pass) {
    tavo::receiver::CwReceiver receiver(pass.rate);
    receiver.Feed(pass.samples.data(), pass.samples.size());
    receiver.Finish();
    Score atDefault, atLower;
    atDefault.sent = atLower.sent = pass.frames.size();
    std::size_t nextDefault = 0, nextLower = 0;
    for (const auto& heard : receiver.TakeFrames()) {
        if (heard.confidence >= tavo::receiver::kDefaultMinConfidence)
            Count(atDefault, nextDefault, pass, heard.letters, heard.startSeconds);
        if (heard.confidence >= kLowerBar)
            Count(atLower, nextLower, pass, heard.letters, heard.startSeconds);
    }
    return {atDefault, atLower};
}

// multimon-ng's frames, counted in order (it gives no times).
Score HearWithPeer(const Pass& pass, const fs::path& scratch) {
    Score score;
    score.sent = pass.frames.size();
    std::size_t next = 0;
    for (const std::string& frame : tavo::bench::PeerFrames(pass.samples, scratch))
        Count(score, next, pass, frame, -1.0);
    return score;
}

std::string Percent(std::size_t part, std::size_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  whole == 0 ? 0.0 : 100.0 * double(part) / double(whole));
    return text;
}

void PrintRow(const std::string& condition, const std::pair<Score, Score>& receiver,
              const Score* peer) {
    const Score& ours = receiver.first;
    const Score& lower = receiver.second;
    std::printf(
        "| %-34s | %4zu | %7s | %3zu of %3zu | %7s, %zu of %zu | %s |\n", condition.c_str(),
        ours.sent, Percent(ours.recalled, ours.sent).c_str(), ours.wrong, ours.written,
        Percent(lower.recalled, lower.sent).c_str(), lower.wrong, lower.written,
        peer ? (Percent(peer->recalled, peer->sent) + ", " + std::to_string(peer->wrong) + " wrong")
                   .c_str()
             : "-");
    std::fflush(stdout);
}

// ebook2cw keys the pass (in groups of three letters) into an Ogg file; sox mixes in white
// noise for the SNR asked for.
Pass EbookPass(std::size_t count, double snrDb, const fs::path& scratch) {
    Pass pass;
    pass.frames = tavo::testing_support::RandomFrames(count, 4242);
    {
        std::ofstream text(scratch / "in.txt");
        for (const std::string& frame : pass.frames)
            text << tavo::testing_support::BeaconLine(frame, true) << "\n\n";
    }
    const std::string dir = "'" + scratch.string() + "'";
    RunCapture("cd " + dir +
               " && ebook2cw -O -w 20 -f 800 -s 48000 -p -c NONE -o keyed in.txt >/dev/null 2>&1");
    // The tone's amplitude, to set the noise for the SNR.
    std::string error;
    auto source = tavo::receiver::OpenRecording((scratch / "keyed0000.ogg").string(), error);
    if (!source) {
        std::fprintf(stderr, "ebook2cw gave no recording: %s\n", error.c_str());
        return pass;
    }
    float peak = 0.0f;
    std::vector<float> block(8192);
    double seconds = 0.0;
    while (std::size_t n = source->Read(block.data(), block.size())) {
        for (std::size_t i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(block[i]));
        seconds += double(n) / 48000.0;
    }
    const double amplitude = peak * 0.97;  // the peak holds a little overshoot of the filter
    const double sigma = std::sqrt(amplitude * amplitude / 2.0 * (48000.0 / 2.0) / 2500.0 /
                                   std::pow(10.0, snrDb / 10.0));
    // sox's white noise is uniform: its deviation is a third of the square root of 3.
    char vol[64];
    std::snprintf(vol, sizeof vol, "%.6f", sigma * std::sqrt(3.0));
    RunCapture("cd " + dir + " && sox -R keyed0000.ogg -r " + std::to_string(kPeerRate) +
               " -e float -b 32 clean.wav 2>/dev/null && sox -R -n -r " +
               std::to_string(kPeerRate) + " -c 1 -e float -b 32 noise.wav synth " +
               std::to_string(seconds) + " whitenoise vol " + vol +
               " 2>/dev/null && sox -R -m -v 1 clean.wav -v 1 noise.wav -e float -b 32 pass.wav "
               "2>/dev/null");
    source = tavo::receiver::OpenRecording((scratch / "pass.wav").string(), error);
    if (!source) {
        std::fprintf(stderr, "sox gave no recording: %s\n", error.c_str());
        return pass;
    }
    pass.rate = kPeerRate;
    while (std::size_t n = source->Read(block.data(), block.size()))
        pass.samples.insert(pass.samples.end(), block.begin(),
                            block.begin() + static_cast<std::ptrdiff_t>(n));
    // ebook2cw starts at once and leaves one paragraph gap between lines; the starts are
    // only used to pair frames, so an ordered match suffices: give every line a wide window.
    pass.starts.assign(pass.frames.size(), -1.0);
    return pass;
}

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// One random beacon line at 48 kHz and -3 dB with quiet around it: a stretch of a long
// pass.
std::vector<float> PassStretch(std::uint64_t seed, double leadSeconds, double gapSeconds) {
    KeyerSettings settings;
    settings.sampleRate = 48000;
    settings.snrDb = -3.0;
    settings.seed = seed;
    settings.leadSeconds = leadSeconds;
    settings.lineGapSeconds = gapSeconds;
    const auto frames = tavo::testing_support::RandomFrames(1, seed + 1);
    return tavo::testing_support::KeyBeacon({tavo::testing_support::BeaconLine(frames[0], false)},
                                            settings)
        .samples;
}

void MeasureSpeed(const fs::path& scratch, double minutes) {
    // A pass of 48 kHz Ogg Vorbis, as SatNOGS keeps it: a line about every 20 s at -3 dB.
    const fs::path path = scratch / "pass.ogg";
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    double written = 0.0;
    std::uint64_t seed = 1;
    while (written < minutes * 60.0) {
        const auto samples = PassStretch(seed++, 3.0, 3.0);
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        written += double(samples.size()) / 48000.0;
    }
    sf_close(file);

    const auto start = std::chrono::steady_clock::now();
    std::string error;
    auto source = tavo::receiver::OpenRecording(path.string(), error);
    tavo::receiver::CwReceiver receiver(source->SampleRate());
    std::vector<float> block(8192);
    std::size_t frames = 0;
    while (std::size_t n = source->Read(block.data(), block.size())) {
        receiver.Feed(block.data(), n);
        frames += receiver.TakeFrames().size();
    }
    receiver.Finish();
    frames += receiver.TakeFrames().size();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The same without the receiver: what reading the Ogg file alone costs.
    const auto readStart = std::chrono::steady_clock::now();
    source = tavo::receiver::OpenRecording(path.string(), error);
    while (source->Read(block.data(), block.size()) > 0) {
    }
    const double readOnly =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
    std::printf(
        "\n%.1f minutes of 48 kHz Ogg Vorbis: %.2f s (%.0fx real time), of which Ogg decoding "
        "alone %.2f s; %zu frames heard\n",
        written / 60.0, elapsed, written / elapsed, readOnly, frames);
}

void MeasureMemory(double minutes) {
    // An hour of samples streamed in blocks, as live listening feeds them; the peak
    // resident size after the first minutes and at the end.
    tavo::receiver::CwReceiver receiver(48000);
    double fed = 0.0;
    long afterFirst = 0;
    std::uint64_t seed = 100;
    while (fed < minutes * 60.0) {
        const auto samples = PassStretch(seed++, 2.0, 2.0);
        for (std::size_t at = 0; at < samples.size(); at += 4800)
            receiver.Feed(samples.data() + at, std::min<std::size_t>(4800, samples.size() - at));
        receiver.TakeFrames();
        fed += double(samples.size()) / 48000.0;
        if (afterFirst == 0 && fed >= 300.0)
            afterFirst = PeakResidentKb();
    }
    std::printf(
        "Memory over %.0f minutes streamed: peak resident %ld KiB after 5 minutes, %ld KiB at the "
        "end\n",
        fed / 60.0, afterFirst, PeakResidentKb());
}

// How long after its last key-up each frame comes out when the samples arrive live, in
// tenth-of-a-second blocks as a sound card hands them on: the worst and the mean over a
// pass, at the slowest, a middle and the fastest speed.
void MeasureLatency(std::size_t count) {
    std::printf("| Speed | Frames out | Latency, mean | Latency, worst |\n|---|---|---|---|\n");
    for (double wpm : {10.0, 20.0, 35.0}) {
        KeyerSettings settings;
        settings.sampleRate = 8000;
        settings.wpm = wpm;
        settings.snrDb = 0.0;
        const Pass pass = KeyPass(count, settings, 4000 + static_cast<std::uint64_t>(wpm));
        tavo::receiver::CwReceiver receiver(pass.rate);
        const std::size_t block = static_cast<std::size_t>(pass.rate / 10);
        double sum = 0.0, worst = 0.0;
        std::size_t out = 0;
        for (std::size_t at = 0; at < pass.samples.size(); at += block) {
            receiver.Feed(pass.samples.data() + at, std::min(block, pass.samples.size() - at));
            for (const auto& frame : receiver.TakeFrames()) {
                const double late = receiver.SecondsTaken() - frame.endSeconds;
                sum += late;
                worst = std::max(worst, late);
                ++out;
            }
        }
        std::printf("| %.0f WPM | %zu of %zu | %.2f s | %.2f s |\n", wpm, out, count,
                    out ? sum / double(out) : 0.0, worst);
    }
}

// The most frames a condition: ten times the default, a run of near an hour. Each frame
// adds some 15 s of samples to a pass held whole in memory: over a gigabyte at this bound.
constexpr unsigned long long kMostFrames = 1000;

constexpr const char* kUsage =
    "usage: receiver_bench [--frames N] [--quick] [--latency] [--help]\n"
    "  --frames N  frames a condition (100; 0 to 1000)\n"
    "  --quick     a first look: three SNRs instead of eight, and shorter runs for the\n"
    "              memory (10 minutes instead of 60), the latency (5 frames instead of 20)\n"
    "              and the speed (2 minutes instead of 10)\n"
    "  --latency   only the latency at three speeds, on N frames each\n";

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 100;
    bool quick = false;
    bool latencyOnly = false;
    enum Key { kFrames = 1, kQuick, kLatency };
    const option options[] = {{"frames", required_argument, nullptr, kFrames},
                              {"quick", no_argument, nullptr, kQuick},
                              {"latency", no_argument, nullptr, kLatency},
                              {"help", no_argument, nullptr, 'h'},
                              {nullptr, 0, nullptr, 0}};
    const auto take = [&](int key, const char* value) -> std::optional<std::string> {
        switch (key) {
            case kFrames: {
                unsigned long long frames = 0;
                if (!ParseCount(value, frames) || frames > kMostFrames)
                    return "a whole number from 0 to " + std::to_string(kMostFrames);
                count = std::size_t(frames);
                break;
            }
            case kQuick:
                quick = true;
                break;
            case kLatency:
                latencyOnly = true;
                break;
        }
        return std::nullopt;
    };
    if (const auto status =
            tavo::bench::ReadOptions(argc, argv, options, "receiver_bench", kUsage, take))
        return *status;
    if (latencyOnly) {
        MeasureLatency(count);
        return 0;
    }
    const fs::path scratch =
        fs::temp_directory_path() / ("receiver_bench_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    const bool havePeer = tavo::bench::HavePeer();
    // The memory first, before the passes below make the process large.
    MeasureMemory(quick ? 10.0 : 60.0);
    std::printf("\n");
    MeasureLatency(quick ? 5 : 20);
    std::printf("\n");

    std::printf(
        "| Condition (SNR in 2500 Hz)         | Sent | Recall  | Wrong       | At confidence 0.7 "
        "(recall, wrong) | multimon-ng -> tavo-decode |\n");
    std::printf(
        "|------------------------------------|------|---------|-------------|---------------------"
        "--------------|----------------------------|\n");
    const std::vector<double> snrs =
        quick ? std::vector<double>{-9, -6, 0} : std::vector<double>{-12, -9, -6, -3, 0, 3, 6, 10};
    for (double wpm : {20.0, 15.0, 25.0}) {
        for (double snr : snrs) {
            KeyerSettings settings;
            settings.sampleRate = kPeerRate;
            settings.wpm = wpm;
            settings.snrDb = snr;
            settings.toneHz = 1000.0;
            const Pass pass =
                KeyPass(count, settings, 1000 + static_cast<std::uint64_t>(wpm * 10 + snr));
            const auto ours = HearWithReceiver(pass);
            Score peer;
            const bool runPeer = havePeer && wpm == 20.0;
            if (runPeer)
                peer = HearWithPeer(pass, scratch);
            char name[64];
            std::snprintf(name, sizeof name, "%+.0f dB, %.0f WPM", snr, wpm);
            PrintRow(name, ours, runPeer ? &peer : nullptr);
        }
    }
    struct Impairment {
        const char* name;
        void (*apply)(KeyerSettings&);
    };
    const Impairment impairments[] = {
        {"-6 dB, 20 WPM, drift 100 Hz/s", [](KeyerSettings& k) { k.driftHzPerSecond = 100; }},
        {"-6 dB, 20 WPM, fading 3 dB / 12 s", [](KeyerSettings& k) { k.fadeDepthDb = 3; }},
        {"-6 dB, 20 WPM, fading 6 dB / 12 s", [](KeyerSettings& k) { k.fadeDepthDb = 6; }},
        {"-6 dB, 20 WPM, jitter 3 %", [](KeyerSettings& k) { k.jitter = 0.03; }},
        {"-6 dB, 20 WPM, AGC swing 10 dB", [](KeyerSettings& k) { k.agcSwingDb = 10; }},
    };
    for (const Impairment& impairment : impairments) {
        KeyerSettings settings;
        settings.sampleRate = kPeerRate;
        settings.snrDb = -6.0;
        impairment.apply(settings);
        const Pass pass = KeyPass(count, settings, 7000);
        const auto ours = HearWithReceiver(pass);
        Score peer;
        if (havePeer)
            peer = HearWithPeer(pass, scratch);
        PrintRow(impairment.name, ours, havePeer ? &peer : nullptr);
    }
    if (std::system("command -v ebook2cw >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0) {
        for (double snr : {-6.0, 0.0}) {
            const Pass pass = EbookPass(count, snr, scratch);
            const auto ours = HearWithReceiver(pass);
            Score peer;
            if (havePeer)
                peer = HearWithPeer(pass, scratch);
            char name[64];
            std::snprintf(name, sizeof name, "ebook2cw Ogg, groups, %+.0f dB (sox)", snr);
            PrintRow(name, ours, havePeer ? &peer : nullptr);
        }
    }
    // Two minutes of noise alone.
    {
        KeyerSettings settings;
        settings.sampleRate = kPeerRate;
        settings.leadSeconds = 120.0;
        Pass pass;
        pass.rate = kPeerRate;
        pass.samples = tavo::testing_support::KeyBeacon({}, settings).samples;
        const auto ours = HearWithReceiver(pass);
        std::printf("\nTwo minutes of noise alone: %zu frames written (%zu at confidence 0.7)\n",
                    ours.first.written, ours.second.written);
    }
    MeasureSpeed(scratch, quick ? 2.0 : 10.0);
    fs::remove_all(scratch);
    return 0;
}
