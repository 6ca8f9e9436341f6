#include "receiver/cw_receiver.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "receiver/baseband_history.h"
#include "receiver/call_sign_detector.h"
#include "receiver/call_sign_reader.h"
#include "receiver/disputed_reading.h"
#include "receiver/duration_reader.h"
#include "receiver/envelope_reader.h"
#include "receiver/front_end.h"
#include "receiver/letter_sequence_decoder.h"
#include "receiver/morse_code.h"
#include "receiver/receiver_timing.h"
#include "receiver/span_call_sign_finder.h"
#include "receiver/stray_energy.h"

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
// The lengths' reader, not yet settled, is waited for at most this many units past the end
// of what the grid or the envelope read and its settling time (two of the longest letters
// and their gaps): its own line may end a little later, but one still unsettled by then
// reads something that is no frame, and waiting longer would hold up their reading.
constexpr double kLengthsPatienceUnits = 36.0;
// The spans are searched for a call sign keyed at any timing every this many ticks (about a
// second): a call sign lasts 2.6 s at the fastest, so none slips by, and one found a second
// late is still read in time.
constexpr std::int64_t kFinderTicks = 8;
// Hits this many units apart or more are different call signs: the envelope reader finds
// the call sign's first mark only this near a hit.
constexpr double kSameCallSignUnits = 3.0;
// Old frames are let go in batches of this many.
constexpr std::int64_t kDropBatch = 4096;
// Silent frames put before the input, so that a call sign keyed from the very first
// sample still has the quiet before it that the detector looks for.
constexpr std::int64_t kLeadFrames = 128;

// Noise in 2500 Hz, the bandwidth SNR figures are quoted in.
constexpr double kSnrBandwidthHz = 2500.0;
// A tone that stands this far over the noise in the averaged spectrum is worth searching
// for the call sign: the beacon keyed at -11 dB does, while the strongest of the noise's
// own peaks across the band, which the trackers not yet on a tone wander with, stay
// below it.
constexpr float kHeardRatio = 3.0f;
// A tone not heard for this long is no longer searched (a beacon's line keeps its tone
// standing out from its first letter to its last, so this only ends the search after
// the line).
constexpr auto kQuietFrames = static_cast<std::int64_t>(10.0 / kFrameSeconds + 0.5);
// A unit keyed shows at least this share of the call sign's strength, and more energy than
// noise alone gives one unit in twenty (e^-3).
constexpr double kKeyDownShare = 0.25;
constexpr double kKeyDownNoiseEnergy = 3.0;
// A reading whose last letter was still coming in is also read again by the clock, this
// many units after its end, in case the watch for the keying's end misses it (noise taken
// for a mark): later than the settling time, so that the watch sets the pace.
constexpr double kComingRetryUnits = 12.0;
// Quiet after the keying that tells a frame's end: longer than a letter gap with the
// sender's slack, shorter than the word gap after the frame.
constexpr double kFrameEndQuietUnits = 5.0;
// Keying on another tone that starts from the frame's own last keying to this many units
// past its end, after this much quiet there (a station beside the beacon pauses for less
// between its words and lines), is the beacon's tone jumping away: the receiver retuned
// during the frame. The frame's last marks may then be on the new tone.
constexpr double kJumpStartUnits = 4.0;
constexpr auto kJumpQuietFrames = static_cast<std::int64_t>(1.5 / kFrameSeconds + 0.5);
// A reading may run on through the quiet a jump left on its tone, reading the noise there
// as its last letter: the jump is looked for from the tone's last keying as far back as the
// longest letter and the letter gap before it (13 + 3 units).
constexpr double kJumpLookBackUnits = 16.0;
// A frame read up to a jump of its tone, or across one, is as likely cut short or misread
// there as whole: its confidence is halved.
constexpr double kJumpedFrameShare = 0.5;
// Keying on a tone jumped to counts at this share of the call sign's strength or more: the
// beacon's own marks, not a weaker signal's or the noise's.
constexpr double kJumpedShare = 0.5;
// The steepest Doppler drift of a low orbit's overhead pass: some 45 Hz a second on 2 m, three
// times that on 70 cm.
constexpr double kSteepestDriftHzPerSecond = 150.0;
// The tone a frame was read on moving more than kOtherSignalHz within this time is the
// tracker going to another tone, not drift, which moves it 15 Hz at the most.
constexpr auto kJumpStepFrames = static_cast<std::int64_t>(0.1 / kFrameSeconds + 0.5);
// Keying on the tone jumped to shows within this time of the jump: the tracker takes a tone
// from a half-second average centred on the moment, up to a quarter second before its
// first key-down, and smooths its frequency over a few tenths more.
constexpr auto kJumpKeyingFrames = static_cast<std::int64_t>(0.5 / kFrameSeconds + 0.5);
// A tone at this share of its channel's recent prominence is still the one shown.
constexpr double kShownToneShare = 0.25;
// Frames a tone not searched keeps, so that its search can start from just before the tone
// came up: the tone stands out within a quarter second of its first key-down, as the
// averaged spectrum is centred on the moment.
constexpr auto kQuietKeepFrames = static_cast<std::int64_t>(2.0 / kFrameSeconds + 0.5);

}  // namespace

// The most prominent tone of the last this many seconds is searched even when it does not
// stand out clearly: a beacon too weak to show in the spectrum is still heard by its call
// sign.
constexpr double kProminenceSeconds = 10.0;
// Call signs heard on tones further apart than this are two signals: it is more than
// the main lobe of a tone keyed at 35 WPM either side.
constexpr double kOtherSignalHz = 50.0;

// One of the tones the front end follows, with its frames and its own call-sign search.
// A tone is searched while it stands out, and the most prominent one always, so a quiet
// band costs no more than one tone.
struct ToneChannel {
    BasebandHistory history;
    CallSignDetector detector;
    SpanCallSignFinder finder;
    bool searched = false;
    std::int64_t lastHeard = -kQuietFrames;  // the latest frame whose tone stood out
    double prominence = 0.0;                 // peak ratio held, halving every kProminenceSeconds
};

struct CwReceiver::State {
    explicit State(double rate)
        : sampleRate(rate),
          prominenceDecay(std::pow(0.5, kFrameSeconds / kProminenceSeconds)),
          frontEnd(rate),
          channels(kToneCandidates) {
        channels[0].searched = true;
        for (ToneChannel& channel : channels) {
            for (std::int64_t i = 0; i < kLeadFrames; ++i)
                channel.history.Append(BasebandFrame{});
        }
    }

    static double SecondsAt(std::int64_t frame) {
        return double(frame - kLeadFrames) * kFrameSeconds;
    }

    struct Heard {
        CallSignHit hit;
        std::size_t channel = 0;  // the tone the call sign was heard on
        bool bySpans = false;     // found by its spans at the sender's own timing
    };

    // A frame's letters as one of the readers read them.
    struct Reading {
        std::string letters;  // empty for none
        double confidence = 0.0;
        std::int64_t endFrame = 0;
        double unitSnr = 0.0;
    };

    struct Pending {
        CallSignHit hit;
        std::size_t channel = 0;  // the tone the call sign was heard on
        bool bySpans = false;     // found by its spans at the sender's own timing
        bool refined = false;
        bool callSignRead = false;           // the call sign reads as QZ0SAT on the unit grid
        int callSignStray = 0;               // its key-up units that hold a mark's energy
        double callSignOurs = 0.0;           // the chance it is ours, not a look-alike
        std::optional<Reading> gridReading;  // the letters on that grid, once settled
        std::int64_t nextReading = 0;        // frames held before the letters are read again
        // While the reading's last letter is still coming in, the tone is watched for the
        // keying to stop, which brings the next reading forward.
        bool watchingKeying = false;
        std::int64_t keyDownCheckedTo = 0;  // frames looked at for key-down units
        std::int64_t lastKeyDown = 0;       // end of the latest key-down unit found
        // The best call sign overlapping it on another tone, read instead when this one
        // gives no frame: a station beside the beacon may key something that fits the
        // pattern better than the beacon does, but does not read as the call sign.
        std::optional<Heard> runnerUp;

        static Pending Waiting(const CallSignHit& hit, std::size_t channel, bool bySpans) {
            Pending p;
            p.hit = hit;
            p.channel = channel;
            p.bySpans = bySpans;
            return p;
        }

        bool Needs(std::size_t c) const {
            return channel == c || (runnerUp && runnerUp->channel == c);
        }
    };

    void TakeFrames(const CandidateFrames& newFrames) {
        const std::size_t count = newFrames[0].size();
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < channels.size(); ++c) {
                ToneChannel& channel = channels[c];
                const BasebandFrame& frame = newFrames[c][i];
                channel.history.Append(frame);
                if (frame.peakRatio >= kHeardRatio)
                    channel.lastHeard = channel.history.End();
                channel.prominence =
                    std::max(double(frame.peakRatio), channel.prominence * prominenceDecay);
            }
            // Once the beacon's tone is gone, its tracker wanders with the noise; the tone
            // shown stays where it was last heard clearly (within 6 dB of the strongest it
            // was lately), which the noise's own peaks are not.
            const BasebandFrame& followed = newFrames[heardChannel][i];
            if (followed.peakRatio >=
                std::max(double(kHeardRatio), kShownToneShare * channels[heardChannel].prominence))
                toneHz = followed.toneHz;
            if (channels[0].history.End() % kTickFrames == 0)
                Tick(false);
        }
    }

    // Searches a tone while it stands out or is the most prominent, or while a call sign
    // heard on it waits to be read.
    void UpdateSearched(std::size_t c, std::size_t mostProminent) {
        ToneChannel& channel = channels[c];
        const std::int64_t now = channel.history.End();
        const bool awaited = std::any_of(pending.begin(), pending.end(),
                                         [&](const Pending& p) { return p.Needs(c); });
        channel.searched = c == mostProminent || awaited || now - channel.lastHeard < kQuietFrames;
    }

    void Tick(bool inputEnded) {
        std::size_t mostProminent = 0;
        for (std::size_t c = 1; c < channels.size(); ++c) {
            if (channels[c].prominence > channels[mostProminent].prominence)
                mostProminent = c;
        }
        for (std::size_t c = 0; c < channels.size(); ++c) {
            UpdateSearched(c, mostProminent);
            if (!channels[c].searched)
                continue;
            hits.clear();
            channels[c].detector.Scan(channels[c].history, hits);
            const std::size_t patternHits = hits.size();
            if (channels[c].history.End() % (kFinderTicks * kTickFrames) == 0)
                channels[c].finder.Scan(channels[c].history, channels[c].detector, hits);
            for (std::size_t h = 0; h < hits.size(); ++h)
                TakeHit(hits[h], c, h >= patternHits);
        }
        for (;;) {
            // A hit inside a frame already read is a letter sequence that looked like
            // the call sign.
            while (!pending.empty() && pending.front().hit.start < readUpTo)
                pending.pop_front();
            const std::size_t framesBefore = ready.size();
            if (pending.empty() || !TryReading(pending.front(), inputEnded))
                break;
            Pending& done = pending.front();
            if (ready.size() == framesBefore && done.runnerUp) {
                const Heard next = *done.runnerUp;
                done = Pending::Waiting(next.hit, next.channel, next.bySpans);
                continue;
            }
            pending.pop_front();
        }
        if (inputEnded)
            pending.clear();
        DropOldFrames();
    }

    double ToneAt(std::size_t channel, std::int64_t frame) const {
        const BasebandHistory& history = channels[channel].history;
        return history.Tone(std::clamp(frame, history.Begin(), history.End() - 1));
    }

    // A new hit that overlaps another call sign, on this tone or another, keeps only the
    // better of the two: a carrier or a station beside the beacon hears it worse. The
    // pattern's fit says little of a call sign whose spans were found keyed at a sender's
    // own timing, so where such a hit fits worse than one on the same tone at another start,
    // the two are different guesses: both are read, in turn, until one gives a frame.
    // `bySpans`: the hit was found by its spans.
    void TakeHit(const CallSignHit& hit, std::size_t channel, bool bySpans) {
        if (hit.start < readUpTo)
            return;  // inside a frame already read
        const double callSignUnits = channels[channel].detector.CallSignUnits();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const double span = callSignUnits * std::max(it->hit.unit, hit.unit);
            if (std::abs(double(hit.start - it->hit.start)) < span) {
                // Only another signal is worth a second reading: the same call sign heard
                // off its tone reads worse, not differently.
                const bool otherSignal =
                    std::abs(ToneAt(channel, hit.start) - ToneAt(it->channel, it->hit.start)) >
                    kOtherSignalHz;
                const bool otherStart = std::abs(double(hit.start - it->hit.start)) >
                                        kSameCallSignUnits * std::min(it->hit.unit, hit.unit);
                const bool better = hit.fit.score > it->hit.fit.score;
                const bool spansFitWorse = better ? it->bySpans : bySpans;
                if (spansFitWorse && !otherSignal && otherStart)
                    continue;
                if (better) {
                    Pending replacing = Pending::Waiting(hit, channel, bySpans);
                    replacing.runnerUp =
                        otherSignal ? Heard{it->hit, it->channel, it->bySpans} : it->runnerUp;
                    // Its start may differ: the hits wait in the order they start.
                    pending.erase(it);
                    Queue(std::move(replacing));
                } else if (otherSignal &&
                           (!it->runnerUp || hit.fit.score > it->runnerUp->hit.fit.score)) {
                    it->runnerUp = Heard{hit, channel, bySpans};
                }
                return;
            }
        }
        Queue(Pending::Waiting(hit, channel, bySpans));
    }

    void Queue(Pending p) {
        auto at = std::find_if(pending.begin(), pending.end(),
                               [&](const Pending& q) { return q.hit.start > p.hit.start; });
        pending.insert(at, std::move(p));
    }

    // A tone's units are looked at `length` frames long, every `step` (half a unit): a
    // mark of one unit fills one of them at least half.
    struct Scan {
        int length = 1;
        int step = 1;
    };
    static Scan UnitScan(double unit) {
        const int length = std::max(1, static_cast<int>(std::lround(unit)));
        return {length, std::max(1, length / 2)};
    }

    // The energy of a unit keyed on the call sign's tone, over the noise.
    static double KeyDownEnergy(const Pending& p) {
        return std::max(kKeyDownNoiseEnergy, 1.0 + kKeyDownShare * p.hit.fit.UnitSnr());
    }

    // The start of the latest unit keyed above `keyed` among those starting from `from`
    // every `scan.step` and ending by `to`, and where the walk stopped (the first start not
    // looked at).
    struct KeyedScan {
        std::optional<std::int64_t> latest;
        std::int64_t next = 0;
    };
    static KeyedScan LatestKeyedUnit(const BasebandHistory& history, std::int64_t from,
                                     std::int64_t to, Scan scan, double keyed) {
        KeyedScan result;
        std::int64_t at = from;
        for (; at + scan.length <= to; at += scan.step) {
            if (history.SpanEnergy(at, scan.length) > keyed)
                result.latest = at;
        }
        result.next = at;
        return result;
    }

    // True once more quiet than a letter gap follows the latest key-down unit on the call
    // sign's tone. A unit is keyed when its energy shows at least a quarter of the call sign's
    // strength (a mark 6 dB down still counts) and stands clear of the noise; noise taken
    // for a mark only puts the next reading off, a faded mark only brings it forward.
    bool KeyingHasStopped(Pending& p, const BasebandHistory& history) const {
        const Scan scan = UnitScan(p.hit.unit);
        const KeyedScan walked =
            LatestKeyedUnit(history, std::max(p.keyDownCheckedTo, history.Begin()), history.End(),
                            scan, KeyDownEnergy(p));
        if (walked.latest)
            p.lastKeyDown = *walked.latest + scan.length;
        p.keyDownCheckedTo = walked.next;
        return history.End() - p.lastKeyDown >= std::lround(kFrameEndQuietUnits * p.hit.unit);
    }

    // The energy of a unit keyed on a tone jumped to, over the noise.
    static double JumpKeyedEnergy(const Pending& p) {
        return std::max(kStrayEnergyFloor, kJumpedShare * p.hit.fit.UnitSnr());
    }

    // The start of the last unit keyed on the frame's own tone, looked for from
    // kJumpLookBackUnits before the reading's end (where it is found nowhere, that is the
    // answer), and never later than the unit that ends the reading. For a reading that ends
    // on its own keying, that unit; for one that ran on through the quiet the tone left
    // behind, an earlier one. A unit is keyed as the watch for the keying's end counts it:
    // a mark that only part of the tone's energy stays on (a chirp two trackers share)
    // still counts, and so does a noise bump strong enough to be read as a mark, which
    // leaves the guard where it looked before.
    std::int64_t LastOwnKeyedUnit(const Pending& p, std::int64_t endFrame) const {
        const BasebandHistory& history = channels[p.channel].history;
        const Scan scan = UnitScan(p.hit.unit);
        const std::int64_t from =
            std::max(history.Begin(), endFrame - std::lround(kJumpLookBackUnits * p.hit.unit));
        const KeyedScan walked = LatestKeyedUnit(history, from, std::min(endFrame, history.End()),
                                                 scan, KeyDownEnergy(p));
        return std::min(walked.latest.value_or(from), endFrame - scan.length);
    }

    // True when keying on tone `c`, other than the frame's own (`ownTone`), starts from
    // `from` to kJumpStartUnits past the reading's end, at the call sign's strength, where
    // that tone was quiet before.
    bool KeyingStartsOn(std::size_t c, const Pending& p, std::int64_t from, double ownTone,
                        std::int64_t endFrame) const {
        const auto [length, step] = UnitScan(p.hit.unit);
        const double keyed = JumpKeyedEnergy(p);
        const BasebandHistory& history = channels[c].history;
        // The first keyed unit in that span.
        const std::int64_t last =
            std::min(history.End() - length, endFrame + std::lround(kJumpStartUnits * p.hit.unit));
        std::int64_t start = std::max(history.Begin(), from);
        while (start <= last && history.SpanEnergy(start, length) <= keyed)
            start += step;
        if (start > last || std::abs(ToneAt(c, start) - ownTone) <= kOtherSignalHz)
            return false;
        // Quiet there before, as long as the history holds.
        const std::int64_t quietFrom = std::max(history.Begin(), start - kJumpQuietFrames);
        if (start - quietFrom < std::lround(kFrameEndQuietUnits * p.hit.unit))
            return false;
        return !LatestKeyedUnit(history, quietFrom, start - length, {length, step}, keyed).latest;
    }

    // True when keying at the call sign's strength starts on another tone just as the
    // frame's keying stops, where that tone was quiet before: the receiver was retuned, or
    // the tone jumped, during the frame's last letters, and the quiet the reading ended on
    // is the tone gone elsewhere, not the frame's end. Looked for from the reading's last
    // unit, and from the own tone's last keyed unit where that lies earlier (a reading run
    // on through the quiet), with the own tone as it was there: on the quiet, its tracker
    // wanders with the noise.
    bool ToneJumpedAtEnd(const Pending& p, std::int64_t endFrame) const {
        const std::int64_t lastUnit = endFrame - UnitScan(p.hit.unit).length;
        const std::int64_t lastOwnKeyed = LastOwnKeyedUnit(p, endFrame);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            if (c == p.channel)
                continue;
            if (KeyingStartsOn(c, p, lastUnit, ToneAt(p.channel, endFrame), endFrame) ||
                (lastOwnKeyed < lastUnit &&
                 KeyingStartsOn(c, p, lastOwnKeyed, ToneAt(p.channel, lastOwnKeyed), endFrame)))
                return true;
        }
        return false;
    }

    // True when the tone a frame was read on jumps inside it to another tone keyed at the
    // call sign's strength: the receiver was retuned, or the tracker went over to another
    // tone, in the middle of the frame. Its letters were then read off two tones, and those
    // the jump cut were made up of the quiet between. A tracker that strays onto the noise
    // in a long gap (slow keying, a weak tone) finds no keying there, and the keying it
    // finds when it jumps back is where the frame's tone has drifted to since its last mark.
    bool ToneJumpedInside(const Pending& p, std::int64_t endFrame) const {
        const BasebandHistory& history = channels[p.channel].history;
        const auto [length, step] = UnitScan(p.hit.unit);
        const double keyed = JumpKeyedEnergy(p);
        const std::int64_t begin = std::max(history.Begin(), p.hit.start);
        const std::int64_t last = std::min(endFrame, history.End()) - length;
        std::optional<double> keyedTone;   // the tone of the latest keyed unit
        std::int64_t keyedAt = 0;          // and where it was
        std::optional<std::int64_t> jump;  // the latest jump of the tone not yet keyed on
        for (std::int64_t at = begin; at <= last; at += step) {
            const double tone = history.Tone(at);
            if (at - kJumpStepFrames >= begin &&
                std::abs(tone - history.Tone(at - kJumpStepFrames)) > kOtherSignalHz)
                jump = at;
            if (history.SpanEnergy(at, length) <= keyed)
                continue;
            if (jump && at - *jump <= kJumpKeyingFrames && keyedTone) {
                const double drift =
                    kSteepestDriftHzPerSecond * double(at - keyedAt) * kFrameSeconds;
                if (std::abs(tone - *keyedTone) > kOtherSignalHz + drift)
                    return true;
            }
            keyedTone = tone;
            keyedAt = at;
            jump.reset();
        }
        return false;
    }

    // Reads the letters after a call sign. Returns true once they are settled and handed on,
    // or found to be no frame at all: either way the hit is done with.
    bool TryReading(Pending& p, bool inputEnded) {
        const BasebandHistory& history = channels[p.channel].history;
        const CallSignDetector& detector = channels[p.channel].detector;
        const std::int64_t origin0 =
            p.hit.start + std::lround(detector.CallSignUnits() * p.hit.unit);
        const std::int64_t firstReading = origin0 + std::lround(kFirstReadingUnits * p.hit.unit);
        if (!inputEnded && history.End() < std::max(p.nextReading, firstReading)) {
            // Quiet heard after a last letter that was still coming brings the next
            // reading forward.
            if (!p.watchingKeying || history.End() < firstReading || !KeyingHasStopped(p, history))
                return false;
        }
        p.watchingKeying = false;
        if (!p.refined) {
            p.hit = detector.Refine(history, p.hit);
            p.refined = true;
            // Only a pattern read as QZ0SAT, letter by letter, is a call sign on the grid.
            const CallSignReading call =
                ReadCallSign(history, p.hit.start, p.hit.unit, p.hit.fit.UnitSnr());
            p.callSignRead = call.read;
            p.callSignStray = call.strayUnits;
            p.callSignOurs = call.chanceOurs;
        }
        const CallSignHit& hit = p.hit;
        if (p.callSignRead && !p.gridReading) {
            const std::int64_t origin =
                hit.start + std::lround(detector.CallSignUnits() * hit.unit);
            const double unitSnr = hit.fit.UnitSnr();
            const LetterReading reading =
                ReadLetters(history, origin, hit.unit, unitSnr, inputEnded);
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
                // frames. A reading whose last letter is still coming in is looked at again
                // as soon as the keying stops for longer than a letter gap: the settling
                // time counted from a letter not yet ended would put off the frame by up to
                // that much again. Only where the watch misses that (noise taken for a mark)
                // is it read again by the clock.
                double waitUnits = kSettleUnits;
                if (history.End() < reading.endFrame + std::lround(kLetterGapUnits * hit.unit)) {
                    p.watchingKeying = true;
                    p.keyDownCheckedTo = std::max(p.keyDownCheckedTo, reading.endFrame);
                    p.lastKeyDown = std::max(p.lastKeyDown, reading.endFrame);
                    waitUnits = kComingRetryUnits;
                }
                p.nextReading = std::max(history.End() + kTickFrames,
                                         reading.endFrame + std::lround(waitUnits * hit.unit));
                return false;
            }
            // Energy in the call sign's gaps on the grid speaks against the grid's reading
            // (the envelope's follows the sender's own timing).
            p.gridReading = Reading{reading.letters,
                                    reading.confidence * std::pow(kStrayUnitShare, p.callSignStray),
                                    reading.endFrame, reading.unitSnr};
        }
        Reading best = p.gridReading.value_or(Reading{});
        // The spans of the envelope, for keying the grid cannot follow: asked only when the
        // grid's reading is not sure.
        if (best.confidence < kDefaultMinConfidence) {
            const EnvelopeReading envelope = ReadEnvelope(history, hit.start, hit.unit, inputEnded);
            if (!envelope.complete) {
                p.nextReading = history.End() + std::lround(kRetryUnits * hit.unit);
                return false;
            }
            // Two readings that differ cannot both be right.
            double confidence = envelope.confidence;
            if (p.gridReading && p.gridReading->letters != envelope.letters)
                confidence = DisputedConfidence(confidence, p.gridReading->confidence);
            if (envelope.found && confidence > best.confidence)
                best = {envelope.letters, confidence, envelope.endFrame, envelope.unitSnr};
            // Every reading of the marks' and gaps' lengths at once, for a hand too uneven
            // for the grid and too weak for the spans: asked only when neither is sure, and
            // only of a call sign read as ours by the grid or keyed as ours in the spans (it
            // reads the call sign's marks as given).
            if ((p.callSignRead || envelope.callSignKeyed) &&
                best.confidence < kDefaultMinConfidence) {
                const DurationReading durations =
                    ReadByDurations(history, hit.start, hit.unit, inputEnded);
                const std::int64_t patience =
                    best.endFrame + std::lround((kSettleUnits + kLengthsPatienceUnits) * hit.unit);
                const bool waited = !best.letters.empty() && history.End() > patience;
                if (!durations.complete && !waited) {
                    // Each reading weighs the whole line: asked again only when it could
                    // be complete, and not past the patience for it.
                    std::int64_t next =
                        std::max(history.End() + std::lround(kRetryUnits * hit.unit),
                                 durations.askAgainFrame);
                    if (!best.letters.empty())
                        next = std::min(next, patience + 1);
                    p.nextReading = next;
                    return false;
                }
                // On the grid's own timing the grid's exact model and its checks (energy in
                // its gaps, fades) read better than the looser laws of the lengths, whether
                // they read the same letters or not.
                double sure = durations.onGridTiming && p.gridReading ? 0.0 : durations.confidence;
                if (p.gridReading && p.gridReading->letters != durations.letters)
                    sure = DisputedConfidence(sure, p.gridReading->confidence);
                if (envelope.found && envelope.letters != durations.letters)
                    sure = DisputedConfidence(sure, envelope.confidence);
                if (durations.found && sure > best.confidence)
                    best = {durations.letters, sure, durations.endFrame, durations.unitSnr};
            }
        }
        // Whichever read the letters, they are the beacon's only if the call sign was.
        if (p.callSignRead)
            best.confidence *= p.callSignOurs;
        // A reading that is nearly surely wrong was no call sign, most likely another
        // station's text or the beacon heard off its tone: it is no frame, and a better
        // call sign overlapping it, found later, is still read.
        if (best.letters.empty() || best.confidence < kLeastFrameConfidence)
            return true;
        // A frame whose end is the tone jumping away may have lost its last marks to it, and
        // one read across a jump the letters the jump cut.
        if (ToneJumpedAtEnd(p, best.endFrame) || ToneJumpedInside(p, best.endFrame))
            best.confidence *= kJumpedFrameShare;
        HeardFrame heard;
        heard.letters = best.letters;
        heard.startSeconds = std::max(0.0, SecondsAt(hit.start));
        heard.endSeconds = SecondsAt(best.endFrame);
        double tone = 0.0;
        int tones = 0;
        for (std::int64_t f = std::max(hit.start, history.Begin());
             f < std::min(best.endFrame, history.End()); f += 8) {
            tone += history.Tone(f);
            ++tones;
        }
        heard.toneHz = tones > 0 ? tone / tones : 0.0;
        heard.wpm = WpmOfUnit(hit.unit);
        const double unitSeconds = hit.unit * kFrameSeconds;
        const double snr = std::max(best.unitSnr, 1e-3) / (kSnrBandwidthHz * unitSeconds);
        heard.snrDb = 10.0 * std::log10(snr);
        heard.confidence = best.confidence;
        ready.push_back(heard);
        heardChannel = p.channel;
        toneHz = heard.toneHz;  // a beacon heard by its call sign alone may never stand out
        readUpTo = best.endFrame;
        return true;
    }

    void DropOldFrames() {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            ToneChannel& channel = channels[c];
            if (!channel.searched) {
                if (channel.history.End() - channel.history.Begin() >= 2 * kQuietKeepFrames)
                    channel.history.DropBefore(channel.history.End() - kQuietKeepFrames);
                continue;
            }
            std::int64_t keep = channel.detector.OldestFrameNeeded();
            for (const Pending& p : pending) {
                if (p.channel == c)
                    keep = std::min(keep, CallSignReadingBegin(p.hit.start, p.hit.unit));
                if (p.runnerUp && p.runnerUp->channel == c) {
                    const CallSignHit& hit = p.runnerUp->hit;
                    keep = std::min(keep, CallSignReadingBegin(hit.start, hit.unit));
                }
            }
            if (keep - channel.history.Begin() >= 2 * kDropBatch)
                channel.history.DropBefore(keep - kDropBatch);
        }
    }

    double sampleRate;
    std::int64_t samplesTaken = 0;
    double toneHz = 0.0;  // where the tone that last carried a frame was last heard
    std::size_t heardChannel = 0;
    double prominenceDecay;  // per frame
    FrontEnd frontEnd;
    CandidateFrames frames;
    std::vector<ToneChannel> channels;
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
        for (auto& frames : state_->frames)
            frames.clear();
        state_->frontEnd.Feed(samples + at, n, state_->frames);
        state_->TakeFrames(state_->frames);
        state_->samplesTaken += static_cast<std::int64_t>(n);
    }
}

void CwReceiver::Finish() {
    for (auto& frames : state_->frames)
        frames.clear();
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
