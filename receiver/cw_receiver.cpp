#include "receiver/cw_receiver.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "receiver/baseband_history.h"
#include "receiver/call_sign_detector.h"
#include "receiver/call_sign_reader.h"
#include "receiver/front_end.h"
#include "receiver/letter_sequence_decoder.h"
#include "receiver/receiver_timing.h"

namespace tavo::receiver {

namespace {

// Work is done every this many frames, so the result does not depend on how the input
// was cut into blocks.
constexpr std::int64_t kTickFrames = 32;
// A call sign's letters are first read this many units after its end, then again every
// tick until the reading settles.
constexpr double kFirstReadingUnits = 50.0;
// An unfinished reading is tried again after this many more units.
constexpr double kRetryUnits = 4.0;
// Old frames are let go in batches of this many.
constexpr std::int64_t kDropBatch = 4096;
// Silent frames put before the input, so that a call sign keyed from the very first
// sample still has the quiet before it that the detector looks for.
constexpr std::int64_t kLeadFrames = 128;
// Noise in 2500 Hz, the bandwidth SNR figures are quoted in.
constexpr double kSnrBandwidthHz = 2500.0;

}  // namespace

struct CwReceiver::State {
    explicit State(double rate) : sampleRate(rate), frontEnd(rate) {
        for (std::int64_t i = 0; i < kLeadFrames; ++i)
            history.Append(BasebandFrame{});
    }

    static double SecondsAt(std::int64_t frame) {
        return double(frame - kLeadFrames) * kFrameSeconds;
    }

    struct Pending {
        CallSignHit hit;
        bool refined = false;
        std::int64_t nextReading = 0;  // frames held before the letters are read again
    };

    void TakeFrames(const std::vector<BasebandFrame>& newFrames) {
        for (const BasebandFrame& frame : newFrames) {
            toneHz = frame.toneHz;
            history.Append(frame);
            if (history.End() % kTickFrames == 0)
                Tick(false);
        }
    }

    void Tick(bool inputEnded) {
        hits.clear();
        detector.Scan(history, hits);
        for (const CallSignHit& hit : hits)
            TakeHit(hit);
        for (;;) {
            // A hit inside a frame already read is a letter sequence that looked like
            // the call sign.
            while (!pending.empty() && pending.front().hit.start < readUpTo)
                pending.pop_front();
            if (pending.empty() || !TryReading(pending.front(), inputEnded))
                break;
            pending.pop_front();
        }
        if (inputEnded)
            pending.clear();
        DropOldFrames();
    }

    // A new hit that overlaps another call sign keeps only the better of the two.
    void TakeHit(const CallSignHit& hit) {
        if (hit.start < readUpTo)
            return;  // inside a frame already read
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const double span = detector.CallSignUnits() * std::max(it->hit.unit, hit.unit);
            if (std::abs(double(hit.start - it->hit.start)) < span) {
                if (hit.fit.score > it->hit.fit.score)
                    *it = Pending{hit, false};
                return;
            }
        }
        auto at = std::find_if(pending.begin(), pending.end(),
                               [&](const Pending& p) { return p.hit.start > hit.start; });
        pending.insert(at, Pending{hit, false});
    }

    // Reads the letters after a call sign. Returns true once they are settled and handed on,
    // or found to be no frame at all: either way the hit is done with.
    bool TryReading(Pending& p, bool inputEnded) {
        const std::int64_t origin0 =
            p.hit.start + std::lround(detector.CallSignUnits() * p.hit.unit);
        if (!inputEnded &&
            history.End() <
                std::max(p.nextReading, origin0 + std::lround(kFirstReadingUnits * p.hit.unit)))
            return false;
        if (!p.refined) {
            p.hit = detector.Refine(history, p.hit);
            p.refined = true;
            // Only a pattern read as QZ0SAT, letter by letter, is a call sign.
            const CallSignReading call = ReadCallSign(history, p.hit.start, p.hit.unit,
                                                      p.hit.fit.markMean - p.hit.fit.spaceMean);
            if (!call.read)
                return true;
        }
        const CallSignHit& hit = p.hit;
        const std::int64_t origin = hit.start + std::lround(detector.CallSignUnits() * hit.unit);
        const double unitSnr = hit.fit.markMean - hit.fit.spaceMean;
        const LetterReading reading = ReadLetters(history, origin, hit.unit, unitSnr, inputEnded);
        if (!reading.complete) {
            // No 11 letters fit even the longest frame's time: the hit was no call sign.
            // Letting it go keeps the frames behind it from being held for ever.
            const double longest = LongestFrameUnits() + kSettleUnits;
            if (history.End() > origin + std::lround(longest * hit.unit))
                return true;
            p.nextReading = history.End() + std::lround(kRetryUnits * hit.unit);
            return inputEnded;
        }
        if (!reading.settled) {
            // Nothing can settle before the best reading so far is followed by enough
            // frames.
            p.nextReading = std::max(history.End() + kTickFrames,
                                     reading.endFrame + std::lround(kSettleUnits * hit.unit));
            return false;
        }
        HeardFrame heard;
        heard.letters = reading.letters;
        heard.startSeconds = std::max(0.0, SecondsAt(hit.start));
        heard.endSeconds = SecondsAt(reading.endFrame);
        double tone = 0.0;
        int tones = 0;
        for (std::int64_t f = std::max(hit.start, history.Begin());
             f < std::min(reading.endFrame, history.End()); f += 8) {
            tone += history.Tone(f);
            ++tones;
        }
        heard.toneHz = tones > 0 ? tone / tones : 0.0;
        heard.wpm = WpmOfUnit(hit.unit);
        const double unitSeconds = hit.unit * kFrameSeconds;
        const double snr = std::max(reading.unitSnr, 1e-3) / (kSnrBandwidthHz * unitSeconds);
        heard.snrDb = 10.0 * std::log10(snr);
        heard.confidence = reading.confidence;
        ready.push_back(heard);
        readUpTo = reading.endFrame;
        return true;
    }

    void DropOldFrames() {
        std::int64_t keep = detector.OldestFrameNeeded();
        for (const Pending& p : pending) {
            keep = std::min(keep, CallSignReadingBegin(p.hit.start, p.hit.unit));
        }
        if (keep - history.Begin() >= 2 * kDropBatch)
            history.DropBefore(keep - kDropBatch);
    }

    double sampleRate;
    std::int64_t samplesTaken = 0;
    double toneHz = 0.0;  // tone of the latest baseband frame
    FrontEnd frontEnd;
    std::vector<BasebandFrame> frames;
    BasebandHistory history;
    CallSignDetector detector;
    std::vector<CallSignHit> hits;
    std::deque<Pending> pending;
    std::int64_t readUpTo = 0;
    std::vector<HeardFrame> ready;
};

CwReceiver::CwReceiver(double sampleRate) : state_(std::make_unique<State>(sampleRate)) {}

CwReceiver::~CwReceiver() = default;

void CwReceiver::Feed(const float* samples, std::size_t count) {
    // Long blocks go through in pieces, so the frames in flight stay few.
    constexpr std::size_t kPiece = 4096;
    for (std::size_t at = 0; at < count; at += kPiece) {
        const std::size_t n = std::min(kPiece, count - at);
        state_->frames.clear();
        state_->frontEnd.Feed(samples + at, n, state_->frames);
        state_->TakeFrames(state_->frames);
        state_->samplesTaken += static_cast<std::int64_t>(n);
    }
}

void CwReceiver::Finish() {
    state_->frames.clear();
    state_->frontEnd.Finish(state_->frames);
    state_->TakeFrames(state_->frames);
    state_->Tick(true);
}

std::vector<HeardFrame> CwReceiver::TakeFrames() {
    std::vector<HeardFrame> out;
    out.swap(state_->ready);
    return out;
}

double CwReceiver::ToneHz() const {
    return state_->toneHz;
}

double CwReceiver::SecondsTaken() const {
    return double(state_->samplesTaken) / state_->sampleRate;
}

}  // namespace tavo::receiver
