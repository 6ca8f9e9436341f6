// The receiver over the matrix of conditions a real pass brings (fading, interference,
// hand keying, other CW traffic, back-to-back lines, the receiver's own filter and AGC),
// beside multimon-ng on the very same samples.
//
// For each condition and SNR a pass of random frames is keyed and carried through the
// channel simulator. A frame counts right when its letters are those of the beacon line
// sent at about its time (within a second); multimon-ng gives no times, so its frames are
// matched in order. Then the reliability of the receiver's confidence over the whole
// matrix, and hours of other CW traffic with no beacon in it: every frame from those is
// wrong.
//
// `receiver_matrix --help` lists the options. Prints markdown tables. The full run takes about
// an hour of both cores; --frames 5 --hours 0.5 gives a first look in a few minutes.

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "peer_decoder.h"
#include "receiver/audio_source.h"
#include "receiver/cw_receiver.h"
#include "simulated_pass.h"

namespace {

namespace fs = std::filesystem;
using tavo::bench::ParseCount;
using tavo::receiver::HeardFrame;
using tavo::testing_support::PassPlan;
using tavo::testing_support::SimulatedAudio;
using tavo::testing_support::TrafficKind;

// A seed no test uses, so the figures come from samples the receiver was never tuned on.
constexpr std::uint64_t kFreshSeed = 0x51D16A7;
// Frames below this are not counted at all: the lowest reliability bin starts here.
constexpr double kLowestBar = 0.5;

// Matrix, DopplerPass and TrafficStretches build these with `order` left at 0. Numbered fills it
// in, and RunAll turns it into the seed of the pass.
struct Condition {
    std::string name;
    double snrDb = 0.0;
    // Run calls this after it has set frames, seed, scratch directory and SNR, so a shape may
    // replace them: DopplerPass sets its own frame count and the traffic stretches set it to 0. It
    // must hold a callable, since Run calls it unconditionally and an empty std::function would
    // throw.
    std::function<void(PassPlan&)> shape;
    std::size_t order = 0;  // place in the whole list: the seed follows it
};

// A condition as the progress lines name it: "chirp 150 Hz, 30 ms -6 dB".
std::string Label(const Condition& condition) {
    char snr[16];
    std::snprintf(snr, sizeof snr, " %+.0f dB", condition.snrDb);
    return condition.name + snr;
}

// Numbers the conditions in order, then keeps those whose label holds `only`.
std::vector<Condition> Numbered(std::vector<Condition> all, const std::string& only) {
    std::vector<Condition> kept;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The number is given before the filter, so a condition picked out by --only keeps its
        // place and with it its samples. "grouped" has places 4 and 5 in the matrix, so its seeds
        // are the base seed plus 4000 and plus 5000 whether it runs alone or with the rest.
        all[i].order = i;
        if (Label(all[i]).find(only) != std::string::npos)
            kept.push_back(all[i]);
    }
    return kept;
}

// Filled by Run for one condition. `recalled` counts sent lines while the two wrong counts and
// `frames` count heard frames, so recalled and wrong need not add up to `sent`.
struct Outcome {
    std::size_t sent = 0;
    std::size_t recalled = 0;    // sent lines heard right at the default bar
    std::size_t wrongAtBar = 0;  // wrong frames at the default bar or above
    std::size_t wrongAbove = 0;  // wrong frames above kLowestBar
    std::size_t peerRecalled = 0;
    std::size_t peerWrong = 0;
    // Tells a peer that was not run, printed as "-", from one that ran and found nothing, printed
    // as 0 %.
    bool peerRan = false;
    // The bar itself is included: a confidence of exactly 0.5 is kept. The reliability table is
    // built from these pairs.
    std::vector<std::pair<double, bool>> frames;  // confidence, right; above kLowestBar
    double seconds = 0.0;
};

// Hears a mono pass directly, a stereo one through a WAV file as the tool opens it.
std::vector<HeardFrame> HearWithReceiver(const SimulatedAudio& audio, const fs::path& scratch) {
    std::vector<float> mono;
    double rate = audio.sampleRate;
    if (audio.channels == 1) {
        mono = audio.samples;
    } else {
        // The name is fixed, so two threads sharing a scratch directory would overwrite each
        // other's pass. RunAll gives each thread a directory of its own for this reason.
        const fs::path path = scratch / "stereo.wav";
        SF_INFO info{};
        info.samplerate = int(audio.sampleRate);
        info.channels = audio.channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
        // sf_writef_float counts frames, one sample for each channel, so the interleaved sample
        // count is divided by the channels: 16000 stereo samples are 8000 frames.
        sf_writef_float(file, audio.samples.data(),
                        sf_count_t(audio.samples.size() / std::size_t(audio.channels)));
        // The file has to be closed before it is opened for reading, since closing flushes the
        // data and completes the WAV header.
        sf_close(file);
        std::string error;
        auto source = tavo::receiver::OpenRecording(path.string(), error);
        // The receiver is made for the rate the source reports, which then replaces that of the
        // simulated audio.
        rate = source->SampleRate();
        std::vector<float> block(8192);
        // Read gives the number of samples it put in the block, and 0 ends the loop. The last
        // block may be part full, so no more than n samples are appended.
        while (std::size_t n = source->Read(block.data(), block.size()))
            mono.insert(mono.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    }
    tavo::receiver::CwReceiver receiver(rate);
    receiver.Feed(mono.data(), mono.size());
    receiver.Finish();
    return receiver.TakeFrames();
}

// Set while main reads the options, before RunAll starts any thread, and not changed afterwards,
// so the workers read it without a lock.
bool verbose = false;

// Makes the pass, has the receiver hear it, scores the frames against the lines sent, then does
// the same for the peer if asked. The result depends on the condition, seed and frame count, not
// on which thread runs it.
Outcome Run(const Condition& condition, std::uint64_t seed, std::size_t frames,
            const fs::path& scratch, bool peer) {
    PassPlan plan;
    plan.frames = frames;
    plan.seed = seed;
    plan.scratchDir = scratch.string();
    plan.channel.snrDb = condition.snrDb;
    // Comes after the general settings so that the condition has the last word, and before
    // MakePass, which reads the plan.
    condition.shape(plan);
    const SimulatedAudio audio = tavo::testing_support::MakePass(plan);
    Outcome out;
    // Beacon lines alone are counted, so other traffic keyed between them does not lower the
    // recall.
    out.sent = tavo::testing_support::BeaconCount(audio.lines);
    // Samples are interleaved, so they are divided by the channels before the rate: 960000 stereo
    // samples at 8000 Hz last 60 s.
    out.seconds = double(audio.samples.size()) / audio.channels / audio.sampleRate;
    // One flag for each line, not a running count, so a line heard twice adds one to the recall.
    std::vector<bool> recalled(audio.lines.size(), false);
    const std::vector<HeardFrame> heardFrames = HearWithReceiver(audio, scratch);
    if (verbose) {
        for (const auto& line : audio.lines)
            std::fprintf(stderr, "sent %8.2f s  %s\n", line.startSeconds, line.text.c_str());
        // This lists the frames below kLowestBar too, which the scoring further down skips, so it
        // can show more frames than the tables count.
        for (const HeardFrame& heard : heardFrames) {
            const bool right =
                tavo::testing_support::SentNear(audio.lines, heard.letters, heard.startSeconds);
            std::fprintf(stderr, "heard %7.2f s  %s  %.3f  %s\n", heard.startSeconds,
                         heard.letters.c_str(), heard.confidence, right ? "right" : "WRONG");
        }
    }
    for (const HeardFrame& heard : heardFrames) {
        if (heard.confidence < kLowestBar)
            continue;
        bool right = false;
        // The search goes on after a match, so that every beacon line within reach is marked. The
        // time limit is strict: the right letters 0.9 s off count as right, and 1.0 s off as
        // wrong.
        for (std::size_t i = 0; i < audio.lines.size(); ++i) {
            const auto& line = audio.lines[i];
            if (line.beacon && std::abs(line.startSeconds - heard.startSeconds) < 1.0 &&
                tavo::testing_support::FrameLetters(line) == heard.letters) {
                right = true;
                // A right frame between kLowestBar and the default bar goes into the reliability
                // figures as right, yet its line stays unrecalled.
                if (heard.confidence >= tavo::receiver::kDefaultMinConfidence)
                    recalled[i] = true;
            }
        }
        out.frames.push_back({heard.confidence, right});
        if (!right) {
            ++out.wrongAbove;
            if (heard.confidence >= tavo::receiver::kDefaultMinConfidence)
                ++out.wrongAtBar;
        }
    }
    out.recalled = std::size_t(std::count(recalled.begin(), recalled.end(), true));
    // The samples are not resampled for the peer, so a pass at another rate is left out and its
    // peer columns show "-".
    if (peer && audio.sampleRate == tavo::bench::kPeerRate) {
        out.peerRan = true;
        std::size_t next = 0;
        for (const std::string& frame :
             tavo::bench::PeerFrames(tavo::testing_support::MonoMix(audio), scratch)) {
            bool right = false;
            for (std::size_t i = next; i < audio.lines.size(); ++i) {
                if (audio.lines[i].beacon &&
                    tavo::testing_support::FrameLetters(audio.lines[i]) == frame) {
                    right = true;
                    next = i + 1;
                    break;
                }
            }
            // The conditional yields one of the two counters itself, not a copy, so the increment
            // lands in the outcome.
            ++(right ? out.peerRecalled : out.peerWrong);
        }
    }
    return out;
}

// The matrix: each class at the SNRs where it is neither trivial nor hopeless.
std::vector<Condition> Matrix() {
    using tavo::testing_support::Carrier;
    // The order of the calls below decides the seeds. A condition inserted in the middle gives
    // those after it new samples and so new figures; one added at the end moves only the Doppler
    // pass, which main appends.
    std::vector<Condition> m;
    // Makes one condition for each SNR under the same name and shape, so the four SNRs of the
    // first call take places 0 to 3. The SNR tells them apart in labels and tables.
    const auto add = [&](const std::string& name, std::vector<double> snrs,
                         std::function<void(PassPlan&)> shape) {
        for (double snr : snrs)
            m.push_back({name, snr, shape});
    };
    // The shape does nothing but must be there, as Run calls it. The pass uses the plan's
    // defaults, and the gap in the name has to agree with them.
    add("plain, 2 s gaps", {-9, -6, 0, 20}, [](PassPlan&) {});
    add("grouped", {-6, 0}, [](PassPlan& p) { p.grouped = true; });
    add("15 WPM", {-6}, [](PassPlan& p) { p.timing.wpm = 15; });
    add("25 WPM", {-6}, [](PassPlan& p) { p.timing.wpm = 25; });
    // The ends of the speeds the receiver listens for.
    add("10 WPM", {-6, 10}, [](PassPlan& p) { p.timing.wpm = 10; });
    add("35 WPM", {-6, 10}, [](PassPlan& p) { p.timing.wpm = 35; });
    // One word space between lines: a keyer reading the frames as one text.
    add("back to back (7 units)", {-6, 0, 20}, [](PassPlan& p) { p.gap = {7.0, 0.0}; });
    add("ebook2cw, blank lines", {-6, 0}, [](PassPlan& p) { p.ebook2cw = true; });
    add("ebook2cw, no blank lines", {-6, 0, 20}, [](PassPlan& p) {
        p.ebook2cw = true;
        p.ebook.blankLines = false;
    });
    add("other CW between beacons", {-3, 6}, [](PassPlan& p) {
        p.trafficPerGap = 1;
        p.gap = {0.0, 1.0};
    });
    // A depth of 0.6 swings the level between 1 - 0.6 = 0.4 and 1 + 0.6 = 1.6. The rate in the
    // name is not set here: it comes from the plan's default, and the name must follow if that
    // changes.
    add("slow QSB 0.4-1.6, 0.15 Hz", {-3, 6}, [](PassPlan& p) { p.channel.fading.qsbDepth = 0.6; });
    add("Rician K=3, 0.3 Hz", {-3, 10}, [](PassPlan& p) { p.channel.fading.scatter = true; });
    add("Rayleigh 0.1 Hz", {3, 10}, [](PassPlan& p) {
        p.channel.fading.scatter = true;
        // A Rician factor of zero leaves no steady component beside the scattered one, which is
        // Rayleigh fading.
        p.channel.fading.ricianK = 0.0;
        p.channel.fading.dopplerSpreadHz = 0.1;
    });
    add("Rayleigh 1 Hz", {3, 10}, [](PassPlan& p) {
        p.channel.fading.scatter = true;
        p.channel.fading.ricianK = 0.0;
        p.channel.fading.dopplerSpreadHz = 1.0;
    });
    add("spin 5 s, 18 dB", {3, 10}, [](PassPlan& p) { p.channel.fading.spinNullDb = 18; });
    add("spin 2 s, 15 dB", {10}, [](PassPlan& p) {
        p.channel.fading.spinNullDb = 15;
        p.channel.fading.spinPeriodSeconds = 2;
    });
    add("spin 10 s, 20 dB", {10}, [](PassPlan& p) {
        p.channel.fading.spinNullDb = 20;
        p.channel.fading.spinPeriodSeconds = 10;
    });
    add("CW station 150 Hz, equal", {-3, 6}, [](PassPlan& p) { p.channel.station.present = true; });
    add("CW station 80 Hz, +6 dB", {6}, [](PassPlan& p) {
        p.channel.station.present = true;
        // The offset is negative, though the name gives just its size; the other two stations use
        // positive offsets or the default.
        p.channel.station.offsetHz = -80;
        p.channel.station.powerDb = 6;
    });
    add("CW station 300 Hz, +10 dB", {0}, [](PassPlan& p) {
        p.channel.station.present = true;
        p.channel.station.offsetHz = 300;
        p.channel.station.powerDb = 10;
    });
    add("carrier 50 Hz, equal", {-6, 6}, [](PassPlan& p) {
        p.channel.carriers = {Carrier{50, 0}};
    });
    add("carrier 50 Hz, -3 dB", {6}, [](PassPlan& p) { p.channel.carriers = {Carrier{50, -3}}; });
    add("carrier 700 Hz, equal", {0}, [](PassPlan& p) { p.channel.carriers = {Carrier{700, 0}}; });
    add("jitter 12 %, dah 2.5, wander 10 %", {-3, 10}, [](PassPlan& p) {
        p.timing.jitter = 0.12;
        p.timing.dahDitRatio = 2.5;
        p.timing.speedWander = 0.1;
    });
    add("jitter 8 %", {10}, [](PassPlan& p) { p.timing.jitter = 0.08; });
    add("jitter 15 %, dah 4, weight +0.3", {10}, [](PassPlan& p) {
        p.timing.jitter = 0.15;
        p.timing.dahDitRatio = 4.0;
        p.timing.weight = 0.3;
    });
    add("chirp 150 Hz, 30 ms", {-6, 10}, [](PassPlan& p) { p.channel.chirpHz = 150; });
    add("SSB filter", {-6}, [](PassPlan& p) { p.channel.ssbFilter = true; });
    add("ignition clicks 30/s, SSB, AGC", {-3, 6}, [](PassPlan& p) {
        p.channel.clicksPerSecond = 30;
        p.channel.ssbFilter = true;
        p.channel.agc = true;
    });
    add("static crashes 0.5/s, SSB, AGC", {0}, [](PassPlan& p) {
        p.channel.crashesPerSecond = 0.5;
        p.channel.ssbFilter = true;
        p.channel.agc = true;
    });
    add("stereo, other channel noise", {-6, 0}, [](PassPlan& p) { p.channel.stereo = true; });
    return m;
}

// A 15-minute pass with the Doppler S-curve, retuned in 1.5 kHz steps: as many frames as
// fill it.
Condition DopplerPass() {
    return {"Doppler +-3 kHz / 15 min, retuned", 0.0, [](PassPlan& p) {
                // Replaces the count from --frames, so --frames 5 does not shorten this pass.
                // Sixty frames in 15 minutes allow 15 s for a line and its gap.
                p.frames = 60;
                p.channel.toneHz = 1300;  // retuning keeps it within 550 to 2050 Hz
                p.channel.dopplerSwingHz = 3000;
                p.gap = {0.0, 2.0};
                p.channel.ssbFilter = true;
            }};
}

// Traffic with no beacon: ten-minute stretches, turning through SNRs, speeds, keyers,
// kinds of text and channels.
std::vector<Condition> TrafficStretches(double hours) {
    std::vector<Condition> stretches;
    const double snrs[] = {-6, 0, 6, 12, 20};
    const double speeds[] = {13, 18, 22, 28};
    // Six ten-minute stretches make an hour, rounded to the nearest and at least one: 0.5 hours
    // gives 3 stretches, and 0.05 hours gives 1 although 0.3 rounds to 0.
    const int count = std::max(1, int(std::lround(hours * 6.0)));
    // The settings step at different paces so that they mix. Stretch 17 gets 6 dB (17 % 5 = 2), 28
    // WPM (17 / 5 = 3), kind 5, ebook2cw (17 / 3 = 5, 5 % 3 = 2) without blank lines, and both the
    // QSB and the spin, as 17 % 4 = 1 and 17 % 7 = 3.
    for (int i = 0; i < count; ++i) {
        const double snr = snrs[i % 5];
        const double wpm = speeds[(i / 5) % 4];
        // The remainder, 0 to 5, is cast straight to the enum, so a kind with a value of 6 or more
        // would not be visited until this number is raised.
        const auto kind = static_cast<TrafficKind>(i % 6);
        const int keyer = (i / 3) % 3;  // ours clean, ours by hand, ebook2cw
        char name[96];
        std::snprintf(name, sizeof name, "%s, %.0f WPM, %s",
                      tavo::testing_support::TrafficKindName(kind), wpm,
                      keyer == 0   ? "keyer"
                      : keyer == 1 ? "hand"
                                   : "ebook2cw");
        // Captured by value, because the shape runs long after the loop variables are gone.
        stretches.push_back({name, snr, [=](PassPlan& p) {
                                 // With no beacon line sent, Run finds no match for any frame and
                                 // counts each one as wrong.
                                 p.frames = 0;
                                 p.traffic = kind;
                                 p.trafficSeconds = 600.0;
                                 p.gap = {0.0, 1.0};
                                 p.timing.wpm = wpm;
                                 if (keyer == 1) {
                                     p.timing.jitter = 0.08;
                                     p.timing.dahDitRatio = 3.3;
                                     p.timing.speedWander = 0.05;
                                 }
                                 p.ebook2cw = keyer == 2;
                                 p.ebook.blankLines = i % 2 == 0;
                                 if (i % 4 == 1)
                                     p.channel.fading.qsbDepth = 0.5;
                                 if (i % 7 == 3)
                                     p.channel.fading.spinNullDb = 15;
                             }});
    }
    return stretches;
}

// Runs `conditions` on `threads` threads; outcomes in the conditions' order.
std::vector<Outcome> RunAll(const std::vector<Condition>& conditions, std::uint64_t seed,
                            std::size_t frames, const fs::path& scratch, bool peer, int threads,
                            const char* what) {
    // Sized in advance and not resized, so each worker can write its own element without a lock.
    std::vector<Outcome> outcomes(conditions.size());
    std::atomic<std::size_t> next{0};
    std::mutex progress;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // `t` is captured by value because the loop goes on changing it. The rest can be
        // references, since the threads are joined before this function returns.
        workers.emplace_back([&, t] {
            const fs::path own = scratch / std::to_string(t);
            fs::create_directories(own);
            // The atomic increment hands each index to one thread, and a thread takes the next
            // when it is done, so a long pass does not hold up the others.
            for (std::size_t i; (i = next++) < conditions.size();) {
                outcomes[i] =
                    Run(conditions[i], seed + 1000 * conditions[i].order, frames, own, peer);
                // Taken after Run, so the decoding stays parallel and just the printing is
                // serialised. Lines appear in the order the conditions finish, not by number.
                std::lock_guard lock(progress);
                std::fprintf(stderr, "%s %zu/%zu: %s: %zu frames >= %.1f, %zu wrong\n", what, i + 1,
                             conditions.size(), Label(conditions[i]).c_str(),
                             outcomes[i].frames.size(), kLowestBar, outcomes[i].wrongAbove);
            }
        });
    }
    for (auto& w : workers)
        w.join();
    return outcomes;
}

// Rounds to whole percent, so 17 of 20 gives "85 %". A whole of zero gives "0 %" instead of a
// division by zero.
std::string Percent(std::size_t part, std::size_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%",
                  whole == 0 ? 0.0 : 100.0 * double(part) / double(whole));
    return text;
}

// Upper bounds of the options, each far beyond a run worth waiting for: a condition of a
// thousand frames takes hours, and so do a few hours of traffic.
constexpr unsigned long long kMostFrames = 1000;
// Also keeps the number of stretches, at most 6000, well within an int.
constexpr double kMostHours = 1000.0;
constexpr unsigned long long kMostThreads = 64;

constexpr const char* kUsage =
    "usage: receiver_matrix [--frames N] [--hours H] [--seed S] [--threads T] [--only TEXT]\n"
    "                       [--verbose 1] [--help]\n"
    "  --frames N   frames a condition (20; 0 leaves out the matrix; at most 1000)\n"
    "  --hours H    hours of other CW traffic without the beacon (10; 0 leaves them out;\n"
    "               at most 1000)\n"
    "  --seed S     the base seed (by default one no test uses)\n"
    "  --threads T  threads over the conditions (2; 1 to 64)\n"
    "  --only TEXT  only the conditions and stretches whose name and SNR, as the progress\n"
    "               lines give them (\"chirp 150 Hz, 30 ms -6 dB\"), hold TEXT, each with the\n"
    "               seed it has in the whole run\n"
    "  --verbose 1  every line sent and every frame heard on stderr, with its confidence and\n"
    "               whether it is right\n";

// A decimal number, zero or more; false when the text is not one.
bool ParseAmount(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    // Refuses empty text (nothing was read), trailing characters as in "10x", and the "inf" and
    // "nan" that strtod accepts. `out` is written even then, so the caller has to heed the result.
    return end != text && *end == '\0' && std::isfinite(out) && out >= 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t frames = 20;
    double hours = 10.0;
    std::uint64_t seed = kFreshSeed;
    int threads = 2;
    std::string only;
    // Starts at 1 to keep clear of 0, and ends far below the 'h' that --help uses.
    enum Key { kFrames = 1, kHours, kSeed, kThreads, kOnly, kVerbose };
    const option options[] = {{"frames", required_argument, nullptr, kFrames},
                              {"hours", required_argument, nullptr, kHours},
                              {"seed", required_argument, nullptr, kSeed},
                              {"threads", required_argument, nullptr, kThreads},
                              {"only", required_argument, nullptr, kOnly},
                              {"verbose", required_argument, nullptr, kVerbose},
                              {"help", no_argument, nullptr, 'h'},
                              {nullptr, 0, nullptr, 0}};
    // Returns nothing when the value was accepted and a string when it was refused. The variables
    // may be overwritten before a refusal.
    const auto take = [&](int key, const char* value) -> std::optional<std::string> {
        unsigned long long count = 0;
        bool ok = true;
        switch (key) {
            case kFrames:
                ok = ParseCount(value, count) && count <= kMostFrames;
                frames = std::size_t(count);
                break;
            case kHours:
                ok = ParseAmount(value, hours) && hours <= kMostHours;
                break;
            case kSeed:
                ok = ParseCount(value, count);
                seed = count;
                break;
            case kThreads:
                ok = ParseCount(value, count) && count >= 1 && count <= kMostThreads;
                threads = int(count);
                break;
            case kOnly:
                only = value;
                break;
            case kVerbose:
                ok = ParseCount(value, count);
                verbose = count != 0;
                break;
        }
        return ok ? std::nullopt : std::optional<std::string>("");
    };
    if (const auto status =
            tavo::bench::ReadOptions(argc, argv, options, "receiver_matrix", kUsage, take))
        return *status;
    // The process number keeps two runs at the same time out of each other's files.
    const fs::path scratch =
        fs::temp_directory_path() / ("receiver_matrix_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    const bool peer = tavo::bench::HavePeer();

    // --frames 0 leaves out the matrix, --hours 0 the traffic.
    if (frames > 0) {
        std::vector<Condition> all = Matrix();
        // Appended before the numbering, so the Doppler pass has a place and a seed like the rest.
        all.push_back(DopplerPass());
        const std::vector<Condition> conditions = Numbered(all, only);
        const auto outcomes = RunAll(conditions, seed, frames, scratch, peer, threads, "matrix");

        std::printf(
            "Seed %llu, %zu frames a condition; SNR of key-down tone power over noise in 2500 "
            "Hz.\n\n",
            static_cast<unsigned long long>(seed), frames);
        std::printf(
            "| Condition | SNR | Sent | Receiver recall (>= %.2f) | Wrong >= %.2f | Wrong >= %.1f "
            "| "
            "multimon-ng recall | multimon-ng wrong |\n",
            tavo::receiver::kDefaultMinConfidence, tavo::receiver::kDefaultMinConfidence,
            kLowestBar);
        std::printf("|---|---|---|---|---|---|---|---|\n");
        struct Bin {
            double low, high;
            std::size_t frames = 0, right = 0;
        };
        // The bins are half open, so 0.99 falls in the third alone. The last reaches past 1 to
        // take in a confidence of exactly 1.0, and its bound is cut back to 1.00 when printed. The
        // first must start at kLowestBar, or frames would be missing from the table.
        Bin bins[] = {{0.5, 0.9}, {0.9, 0.99}, {0.99, 1.0001}};
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            const Outcome& o = outcomes[i];
            // The temporary strings behind the c_str() calls live until the end of the whole
            // printf statement.
            std::printf("| %s | %+.0f dB | %zu | %s | %zu | %zu | %s | %s |\n",
                        conditions[i].name.c_str(), conditions[i].snrDb, o.sent,
                        Percent(o.recalled, o.sent).c_str(), o.wrongAtBar, o.wrongAbove,
                        o.peerRan ? Percent(o.peerRecalled, o.sent).c_str() : "-",
                        o.peerRan ? std::to_string(o.peerWrong).c_str() : "-");
            for (const auto& [confidence, right] : o.frames) {
                for (Bin& bin : bins) {
                    if (confidence >= bin.low && confidence < bin.high) {
                        ++bin.frames;
                        bin.right += right ? 1 : 0;
                    }
                }
            }
        }
        std::printf(
            "\nReliability over the matrix:\n\n| Confidence | Frames | Right | Share right "
            "|\n|---|---|---|---|\n");
        for (const Bin& bin : bins) {
            std::printf("| %.2f-%.2f | %zu | %zu | %.1f %% |\n", bin.low, std::min(bin.high, 1.0),
                        bin.frames, bin.right,
                        bin.frames ? 100.0 * double(bin.right) / double(bin.frames) : 0.0);
        }
        // Shows the matrix tables before the long traffic run starts, even when the output goes to
        // a file or pipe and is buffered.
        std::fflush(stdout);
    }
    if (hours > 0.0) {
        const auto stretches = Numbered(TrafficStretches(hours), only);
        // The stretches are numbered from 0 again, so the offset keeps their seeds apart from the
        // matrix, whose last place, 54, adds 54000. A shorter run uses the first stretches of a
        // longer one with the same seeds.
        const auto traffic =
            RunAll(stretches, seed + 7777777, 0, scratch, false, threads, "traffic");
        double seconds = 0.0;
        std::size_t above = 0, atBar = 0;
        double highest = 0.0;
        for (const Outcome& o : traffic) {
            // Adds up the audio really made, so the hours in the table hold when --only leaves
            // stretches out.
            seconds += o.seconds;
            above += o.frames.size();
            for (const auto& [confidence, right] : o.frames) {
                atBar += confidence >= tavo::receiver::kDefaultMinConfidence ? 1 : 0;
                highest = std::max(highest, confidence);
            }
        }
        std::printf(
            "\nOther CW traffic, no beacon (plain English, Q-codes, CQ calls, look-alike calls, "
            "satellite beacons; 13-28 WPM; -6 to +20 dB):\n\n| Hours | Frames >= %.1f | Frames >= "
            "%.2f "
            "| Highest confidence |\n|---|---|---|---|\n| %.2f | %zu | %zu | %.3f |\n",
            kLowestBar, tavo::receiver::kDefaultMinConfidence, seconds / 3600.0, above, atBar,
            highest);
    }
    // By now the workers of both runs are joined, so no thread is still using its directory.
    fs::remove_all(scratch);
    return 0;
}
