// Fuzzes the receiver, from the whole of it down to the trellis its readings are made of.
//
// The whole receiver must not crash, must keep its memory bounded, must hear the same
// frames however the samples are split into blocks, and every frame must keep the contract
// (11 letters A to Z, a confidence from 0 to 1, times inside the input). The call-sign
// reader and the letter decoder, fed baseband frames directly, must keep theirs: no read
// outside the frames held, a call-sign reading that needs no frame past CallSignReadingEnd,
// a letter reading that ends inside the frames and, once settled, holds 11 letters A to Z
// with a confidence from 0 to 1. The trellis, on small models, must find a best reading that
// the model allows and that is worth what it claims, and sum all readings alike forwards and
// backwards. The reader of marks' and gaps' lengths has a fuzzer of its own
// (fuzz_duration_reader.cpp): it costs a hundred times these inputs.
//
// Input, first byte the mode: bit 7 clear, raw samples; bits 7-6 10, a keyed signal; bits
// 7-5 110, baseband frames for a reader; 111, a trellis model.
//   raw:     [mode: rate in bits 0-2] [block seed] then 8-bit unsigned samples (offset 128),
//            up to kMaxRawSamples
//   keyed:   [mode: rate in bit 0] [block seed] [speed] [tone] [SNR] [jitter] then one
//            byte per character keyed, up to kMaxCharacters (call-sign letters, other
//            letters, digits, spaces)
//   frames:  as tests/fuzz/reader_input.h has them; mode bit 4: the letters read, else the
//            call sign
//   trellis: [mode: bit 0 readings end from a step per state] [steps] [states, symbols]
//            then the symbols' lengths, each state's branches (gaps, edges) and final
//            weight, the entries, the first final steps, and last the symbols' scores at
//            every step; missing bytes read as zeros
// Under the sanitizers the readers' inputs cost the most (tests/fuzz/reader_input.h keeps
// them short). A raw input is at most a quarter of a second at 8 kHz, a keyed one
// kMaxSeconds; a trellis model costs next to nothing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "channel_simulator.h"
#include "operator_keying.h"
#include "reader_input.h"
#include "receiver/baseband_history.h"
#include "receiver/call_sign_reader.h"
#include "receiver/cw_receiver.h"
#include "receiver/letter_sequence_decoder.h"
#include "receiver/morse_code.h"
#include "receiver/morse_trellis.h"
#include "receiver/receiver_timing.h"

namespace {

namespace rx = tavo::receiver;
namespace sim = tavo::testing_support;
namespace trellis = tavo::receiver::trellis;
using tavo::fuzzing::HistoryOf;
using tavo::fuzzing::IsFrame;
using tavo::fuzzing::kFramesHeader;
using tavo::fuzzing::LineHistoryOf;
using tavo::fuzzing::ReaderInput;
using tavo::fuzzing::ReaderInputOf;

constexpr std::array<double, 8> kRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
// Quiet before a keyed signal.
constexpr double kLeadSeconds = 0.2;
// The lead and all that a call-sign reading at full speed looks at (the call sign's 2.4 s
// and the quiet after it): a call sign keyed that fast is found and read whole. Letters
// after it are the readers' inputs to check, at a fraction of a whole receiver's cost.
const double kMaxSeconds =
    kLeadSeconds +
    double(rx::CallSignReadingEnd(0, rx::UnitFrames(rx::kFastestWpm))) * rx::kFrameSeconds;
// Raw samples beyond this are not heard: a large input from elsewhere stays quick.
constexpr std::size_t kMaxRawSamples = 2048;
// More than kMaxSeconds hold even at full speed.
constexpr std::size_t kMaxCharacters = 12;
// The call sign's characters first and twice, so that random bytes often key parts of it.
constexpr std::string_view kCharacters = "QZ0SATQZ0SAT ABCDEFGHIJKLMNOPRUVWXY123456789 ";

std::vector<float> RawSamples(const std::uint8_t* data, std::size_t size) {
    std::vector<float> samples(std::min(size - 2, kMaxRawSamples));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (static_cast<float>(data[2 + i]) - 128.0f) / 128.0f;
    return samples;
}

std::vector<float> KeyedSamples(const std::uint8_t* data, std::size_t size, double rate) {
    if (size < 6)
        return {};
    sim::OperatorTiming timing;
    timing.wpm = 10.0 + data[2] % 26;        // the receiver's 10 to 35 WPM
    timing.jitter = (data[5] % 16) / 100.0;  // up to a hurried hand's 15 %
    sim::ScriptLine line;
    for (std::size_t i = 6; i < std::min(size, 6 + kMaxCharacters); ++i)
        line.text.push_back(kCharacters[data[i] % kCharacters.size()]);
    sim::Keying keying = sim::KeyLines({line}, timing, rate, kLeadSeconds, {0.0, 0.3}, data[1]);
    keying.envelope.resize(
        std::min(keying.envelope.size(), static_cast<std::size_t>(kMaxSeconds * rate)));
    sim::ChannelSettings channel;
    channel.toneHz = std::min(3500.0, 200.0 + 13.0 * data[3]);
    channel.noise = data[4] < 200;
    channel.snrDb = double(data[4] % 40) - 12.0;  // from far below the bar to clean
    return sim::Simulate(keying, channel, data[1]).samples;
}

std::vector<rx::HeardFrame> Hear(const std::vector<float>& samples, double rate,
                                 std::uint8_t blockSeed) {
    rx::CwReceiver receiver(rate);
    std::size_t at = 0;
    std::uint32_t state = blockSeed * 2654435761u + 1;
    while (at < samples.size()) {
        state = state * 1664525u + 1013904223u;
        // Blocks from one sample to a few thousand; seed 0 takes everything at once.
        const std::size_t block = blockSeed == 0 ? samples.size() : 1 + (state >> 20) % 3000;
        const std::size_t n = std::min(block, samples.size() - at);
        receiver.Feed(samples.data() + at, n);
        at += n;
    }
    receiver.Finish();
    return receiver.TakeFrames();
}

void CheckWholeReceiver(const std::uint8_t* data, std::size_t size) {
    const bool keyed = (data[0] & 0x80) != 0;
    // Keyed signals at the low rates only, where a run stays quick.
    const double rate = keyed ? kRates[data[0] % 2] : kRates[data[0] % kRates.size()];
    const std::vector<float> samples =
        keyed ? KeyedSamples(data, size, rate) : RawSamples(data, size);
    const std::uint8_t blockSeed = data[1];
    const auto whole = Hear(samples, rate, 0);
    const auto split = Hear(samples, rate, blockSeed == 0 ? 1 : blockSeed);
    if (whole.size() != split.size())
        std::abort();
    const double seconds = double(samples.size()) / rate;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const auto& a = whole[i];
        const auto& b = split[i];
        if (a.letters != b.letters || a.startSeconds != b.startSeconds ||
            a.confidence != b.confidence || a.toneHz != b.toneHz)
            std::abort();
        if (!IsFrame(a.letters, a.confidence) || !(a.startSeconds >= 0.0) ||
            !(a.startSeconds <= a.endSeconds) || !(a.endSeconds <= seconds + 0.1))
            std::abort();
    }
}

void CheckCallSignReading(const ReaderInput& in) {
    const auto frames = static_cast<std::int64_t>(in.frames.size());
    const std::int64_t readingBegin = rx::CallSignReadingBegin(in.start, in.unit);
    const rx::BasebandHistory history =
        HistoryOf(in.frames, in.fromReadingBegin ? readingBegin : 0, frames);
    const rx::CallSignReading call = rx::ReadCallSign(history, in.start, in.unit, in.unitSnr);
    if (std::isnan(call.logOdds) || call.read != (call.logOdds >= rx::kCallSignLogOdds))
        std::abort();
    // Frames after CallSignReadingEnd must not change the reading: the receiver reads as soon
    // as it holds those. Asked only with the history held from the reading's first frame, so
    // that the sums of both histories start alike and agree to the bit.
    const std::int64_t readingEnd = rx::CallSignReadingEnd(in.start, in.unit);
    if (in.fromReadingBegin && readingEnd < frames) {
        const rx::BasebandHistory needed = HistoryOf(in.frames, readingBegin, readingEnd);
        if (rx::ReadCallSign(needed, in.start, in.unit, in.unitSnr).logOdds != call.logOdds)
            std::abort();
    }
}

void CheckLetterReading(const ReaderInput& in) {
    const rx::BasebandHistory history = LineHistoryOf(in);
    const std::int64_t origin = in.start + std::lround(rx::KeyingOfCallSign().units * in.unit);
    const rx::LetterReading reading =
        rx::ReadLetters(history, origin, in.unit, in.unitSnr, in.inputEnded);
    if (reading.settled && !reading.complete)
        std::abort();
    if (reading.complete && !(reading.endFrame > origin && reading.endFrame <= history.End()))
        std::abort();
    if (!(reading.unitSnr >= 0.0 && std::isfinite(reading.unitSnr)))
        std::abort();
    if (reading.settled && !IsFrame(reading.letters, reading.confidence))
        std::abort();
}

// The bytes one after another; zeros once they run out, so a short input is a small model.
class ByteStream {
  public:
    ByteStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int Next() { return at_ < size_ ? data_[at_++] : 0; }
    // A log weight from 0 down to -3.75.
    double Weight() { return -(Next() % 16) / 4.0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Trellis models of a few letters' length: every kind of path and index shows at this size,
// and a run costs microseconds.
constexpr int kMaxTrellisSteps = 64;
constexpr int kMaxTrellisStates = 4;
constexpr int kMaxTrellisSymbols = 4;

// A small trellis within the model's contract (symbols a step long or more, entries on the
// time axis), its scores last so that random bytes mostly vary them.
trellis::Model TrellisModelOf(const std::uint8_t* data, std::size_t size) {
    ByteStream bytes(data, size);
    const bool finalFrom = (bytes.Next() & 0x01) != 0;
    trellis::Model m;
    m.steps = 1 + bytes.Next() % kMaxTrellisSteps;
    const int counts = bytes.Next();
    const int states = 1 + counts % kMaxTrellisStates;
    const int symbols = 1 + (counts / kMaxTrellisStates) % kMaxTrellisSymbols;
    for (int k = 0; k < symbols; ++k)
        m.length.push_back(1 + bytes.Next() % 8);
    m.branches.resize(static_cast<std::size_t>(states));
    for (auto& branches : m.branches) {
        for (int b = bytes.Next() % 3; b > 0; --b) {
            trellis::Branch branch;
            for (int g = 1 + bytes.Next() % 3; g > 0; --g)
                branch.gaps.push_back({bytes.Next() % 10, bytes.Weight()});
            for (int e = 1 + bytes.Next() % 3; e > 0; --e) {
                const int symbol = bytes.Next() % symbols;
                const int next = bytes.Next() % states;
                branch.edges.push_back({symbol, next, bytes.Weight()});
            }
            branches.push_back(std::move(branch));
        }
        const int final = bytes.Next();
        m.finalWeight.push_back(final % 4 == 0 ? trellis::kNone : -(final / 4) / 16.0);
    }
    for (int e = 1 + bytes.Next() % 2; e > 0; --e) {
        const int state = bytes.Next() % states;
        const int step = bytes.Next() % (m.steps + 1);
        m.entries.push_back({state, step, bytes.Weight()});
    }
    if (finalFrom) {
        for (int s = 0; s < states; ++s)
            m.finalFrom.push_back(bytes.Next() % (m.steps + 1));
    }
    for (int k = 0; k < symbols; ++k) {
        std::vector<double> score(static_cast<std::size_t>(m.steps));
        for (double& v : score) {
            const int b = bytes.Next();
            v = b == 0xff ? trellis::kNone : static_cast<std::int8_t>(b) / 8.0;
        }
        m.score.push_back(std::move(score));
    }
    return m;
}

bool Near(double a, double b) {
    if (a == trellis::kNone || b == trellis::kNone)
        return a == b;
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// The best weight of stepping from `state`, a symbol having ended at `end`, over a gap to
// `symbol` starting at `start` and leading to `next`; kNone if the model has no such step.
double StepWeight(const trellis::Model& m, int state, int end, const trellis::Placed& placed) {
    double best = trellis::kNone;
    for (const trellis::Branch& branch : m.branches[static_cast<std::size_t>(state)]) {
        for (const trellis::Gap& gap : branch.gaps) {
            if (end + gap.steps != placed.start)
                continue;
            for (const trellis::Edge& edge : branch.edges) {
                if (edge.symbol == placed.symbol && edge.next == placed.state)
                    best = std::max(best, gap.logWeight + edge.logWeight);
            }
        }
    }
    return best;
}

// The best reading is a reading of the model, worth the score it claims; the sum over all
// readings is the same forwards and backwards, and no symbol's share of it exceeds it.
void CheckTrellis(const std::uint8_t* data, std::size_t size) {
    const trellis::Model m = TrellisModelOf(data, size);
    const trellis::Tables forward = trellis::Forward<trellis::LogSumExp>(m);
    const double total = trellis::Total<trellis::LogSumExp>(m, forward, m.finalWeight);
    const trellis::Tables backward = trellis::Backward<trellis::LogSumExp>(m, m.finalWeight);
    double fromEntries = trellis::kNone;
    for (const trellis::Entry& e : m.entries) {
        fromEntries = trellis::LogAdd(
            fromEntries,
            e.logWeight +
                backward.end[static_cast<std::size_t>(e.state)][static_cast<std::size_t>(e.step)]);
    }
    if (!Near(total, fromEntries))
        std::abort();
    trellis::ForEachMass(m, forward, backward, [&](int, int, int, double mass) {
        if (!(mass <= total + 1e-9 * std::max(1.0, std::abs(total))))
            std::abort();
    });

    const trellis::Path best = trellis::BestPath(m);
    if ((best.state < 0) != (total == trellis::kNone))
        std::abort();
    if (best.state < 0)
        return;
    if (!(best.score <= total + 1e-9 * std::max(1.0, std::abs(total))))
        std::abort();
    // Walk the reading from the entry it must have come from and add up its worth.
    double worth = trellis::kNone;
    for (const trellis::Entry& e : m.entries) {
        if (best.symbols.empty()) {
            if (e.state == best.state && e.step == best.end)
                worth = std::max(worth, e.logWeight);
        } else {
            worth = std::max(worth, e.logWeight + StepWeight(m, e.state, e.step, best.symbols[0]));
        }
    }
    for (std::size_t i = 0; i < best.symbols.size(); ++i) {
        const trellis::Placed& p = best.symbols[i];
        if (p.symbol < 0 || p.symbol >= static_cast<int>(m.length.size()) || p.start < 0 ||
            p.start >= m.steps ||
            p.end != std::min(m.steps, p.start + m.length[static_cast<std::size_t>(p.symbol)]))
            std::abort();
        worth += m.score[static_cast<std::size_t>(p.symbol)][static_cast<std::size_t>(p.start)];
        if (i > 0) {
            const trellis::Placed& before = best.symbols[i - 1];
            worth += StepWeight(m, before.state, before.end, p);
        }
    }
    const int lastState = best.symbols.empty() ? best.state : best.symbols.back().state;
    const int lastEnd = best.symbols.empty() ? best.end : best.symbols.back().end;
    if (lastState != best.state || lastEnd != best.end || !m.MayEnd(best.state, best.end))
        std::abort();
    worth += m.finalWeight[static_cast<std::size_t>(best.state)];
    if (!Near(worth, best.score))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    if ((data[0] & 0xc0) != 0xc0) {
        CheckWholeReceiver(data, size);
    } else if ((data[0] & 0x20) != 0) {
        CheckTrellis(data, size);
    } else if (size >= kFramesHeader) {
        const ReaderInput in = ReaderInputOf(data, size);
        if ((data[0] & 0x10) != 0)
            CheckLetterReading(in);
        else
            CheckCallSignReading(in);
    }
    return 0;
}
