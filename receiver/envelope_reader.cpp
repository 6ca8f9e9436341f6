#include "receiver/envelope_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "receiver/call_sign_reader.h"
#include "receiver/envelope_spans.h"
#include "receiver/fade_evidence.h"
#include "receiver/letter_sequence_decoder.h"
#include "receiver/line_window.h"
#include "receiver/morse_code.h"
#include "receiver/sender_timing.h"
#include "receiver/span_call_sign_finder.h"

namespace tavo::receiver {

namespace {

// The call sign's 19 marks and 18 gaps estimate the sender's spread only roughly: it is
// taken this much wider. A whole frame's 60 or so marks and gaps estimate it well, and the
// second reading, on the timing the first learned, takes it only a little wider.
constexpr double kCallSignSpreadMargin = 1.5;
constexpr double kFrameSpreadMargin = 1.2;
// A mark that shows a fade deep enough to have hidden another (receiver/fade_evidence.h)
// keeps this share of the confidence; its neighbours are the marks within this many units,
// about a letter either side.
constexpr double kFadedMarkShare = 0.5;
constexpr double kFadeReachUnits = 8.0;
// Energy in a gap between letters over this share of the typical mark (-10 dB), and over
// what smoothed noise reaches, is a mark faded below the key-down level: a letter next to
// it may have lost it. Each such gap keeps kFadedMarkShare of the confidence.
constexpr double kStrayShare = 0.1;
constexpr double kNoiseReach = 4.0;
// The detector's call sign may start this many units from the first mark the spans show.
constexpr double kCallSignReachUnits = 3.0;

// One reading of the frame with one timing.
struct Pass {
    EnvelopeReading reading;
    KnownSpans told;  // the call sign's and the letters' spans, by the kinds they were told
};

class EnvelopeFrame {
  public:
    EnvelopeFrame(const CutEnvelope& cut, double unit, bool inputEnded, bool allHeld)
        : cut_(cut), spans_(cut.spans), unit_(unit), inputEnded_(inputEnded), allHeld_(allHeld) {}

    // The span where the call sign starts, near `start`: 19 marks and 18 gaps of the call
    // sign's kinds after quiet, told by their own lengths.
    std::optional<std::size_t> FindCallSign(std::int64_t start) const {
        for (std::size_t s = 0; s < spans_.size(); ++s) {
            if (!spans_[s].down ||
                std::abs(double(spans_[s].begin - start)) > kCallSignReachUnits * unit_)
                continue;
            if (s + 2 * call_.dash.size() - 1 > spans_.size())
                return std::nullopt;
            if (KeysCallSign(spans_, s))
                return s;
        }
        return std::nullopt;
    }

    // The call sign's spans at `at`, by their kinds.
    KnownSpans CallSignSpans(std::size_t at) const {
        KnownSpans known;
        for (std::size_t i = 0; i < call_.dash.size(); ++i) {
            (Dash(i) ? known.dashes : known.dots).push_back(spans_[at + 2 * i].length);
            if (i + 1 < call_.dash.size())
                (LetterGapAfter(i) ? known.letterGaps : known.elementGaps)
                    .push_back(spans_[at + 2 * i + 1].length);
        }
        return known;
    }

    // Reads the call sign at `callAt` and the 11 letters after it with `timing`.
    Pass Read(std::size_t callAt, const SenderTiming& timing) const {
        Pass pass;
        Reading reading(*this, timing, pass);
        reading.Run(callAt);
        return pass;
    }

  private:
    bool Dash(std::size_t mark) const { return call_.dash[mark]; }
    bool LetterGapAfter(std::size_t mark) const { return call_.letterGap[mark]; }

    // One reading in progress: walks the spans, telling each, and gathers the evidence.
    struct Reading {
        Reading(const EnvelopeFrame& f, const SenderTiming& t, Pass& p)
            : frame(f), timing(t), pass(p) {}

        const EnvelopeFrame& frame;
        const SenderTiming& timing;
        Pass& pass;
        double confidence = 1.0;
        bool waiting = false;                   // a span needed is not held whole yet
        std::vector<double> markEnergies;       // each mark's mean frame energy
        std::vector<MeasuredMark> letterMarks;  // the letters' marks, for fade evidence
        std::vector<double> gapStray;           // strongest energy inside long gaps
        std::size_t at = 0;                     // the span being told

        const std::vector<Span>& spans() const { return frame.spans_; }

        void Run(std::size_t callAt) {
            EnvelopeReading& reading = pass.reading;
            // The call sign's own spans, told as any other: each must be the kind it is
            // keyed as. How sure each is does not count towards the letters': that the call
            // sign was keyed is what finding it decided, and a hand's uneven call sign
            // would otherwise take a third of every frame's confidence after it.
            for (std::size_t i = 0; i + 1 < 2 * frame.call_.dash.size(); ++i) {
                const Span& span = spans()[callAt + i];
                const bool mark = i % 2 == 0;
                const auto told =
                    mark ? TellMark(timing, span.length) : TellGap(timing, span.length);
                const int kind = mark ? int(frame.Dash(i / 2) ? kDash : kDot)
                                      : int(frame.LetterGapAfter(i / 2) ? kLetterGap : kElementGap);
                if (!told || told->kind != kind) {
                    reading.complete = true;
                    return;
                }
                Learn(mark, kind, span.length);
                if (mark)
                    markEnergies.push_back(frame.cut_.MeanEnergy(span.begin, span.length).first);
            }
            reading.callSignKeyed = true;
            at = callAt + 2 * frame.call_.dash.size() - 1;  // the gap after the call sign
            if (TellGapAt(true) != kWordGap) {
                reading.complete = !waiting;
                return;
            }
            int lastGap = kWordGap;
            for (int letter = 0; letter < kFrameLetters; ++letter) {
                std::string pattern;
                bool afterQuiet = lastGap == kWordGap;
                do {
                    ++at;
                    if (at >= spans().size() || spans()[at].open) {
                        reading.complete = frame.allHeld_;
                        return;
                    }
                    const Span& mark = spans()[at];
                    const auto told = TellMark(timing, mark.length);
                    if (!told) {
                        reading.complete = true;
                        return;
                    }
                    confidence *= told->probability;
                    Learn(true, told->kind, mark.length);
                    markEnergies.push_back(frame.cut_.MeanEnergy(mark.begin, mark.length).first);
                    letterMarks.push_back(Measured(mark, afterQuiet));
                    afterQuiet = false;
                    pattern.push_back(told->kind == kDash ? '-' : '.');
                    reading.endFrame = mark.begin + mark.length;
                    ++at;
                    // Only the last letter's end must be a word gap.
                    const std::optional<int> gap = TellGapAt(letter + 1 == kFrameLetters);
                    if (!gap) {
                        reading.complete = !waiting;
                        return;
                    }
                    lastGap = *gap;
                } while (lastGap == kElementGap);
                if (lastGap == kWordGap)
                    QuietAfter(letterMarks.back(), spans()[at - 1]);
                const char letter_ = LetterOf(pattern);
                if (letter_ == 0) {
                    reading.complete = true;
                    return;
                }
                reading.letters.push_back(letter_);
            }
            reading.complete = true;
            // The 11th letter must be followed by a word gap or more: after a letter gap it
            // would be part of a longer text.
            if (lastGap != kWordGap) {
                reading.letters.clear();
                return;
            }
            reading.found = true;
            reading.confidence = confidence * Evidence();
            reading.unitSnr = std::max(0.0, frame.cut_.markEnergy - 1.0) * frame.unit_;
        }

        void Learn(bool mark, int kind, std::int64_t length) {
            KnownSpans& known = pass.told;
            if (mark)
                (kind == kDash ? known.dashes : known.dots).push_back(length);
            else if (kind != kWordGap)
                (kind == kLetterGap ? known.letterGaps : known.elementGaps).push_back(length);
        }

        // Tells the gap at `at`; nullopt when it is not held whole yet or fits no kind.
        // `kindMatters`: a letter gap and a word gap read differently here (the frame's
        // ends); elsewhere either ends a letter, and the confidence counts them as one.
        std::optional<int> TellGapAt(bool kindMatters) {
            if (at >= spans().size()) {
                waiting = !frame.allHeld_;
                return std::nullopt;
            }
            const Span& gap = spans()[at];
            // Quiet as long as a word gap or longer ends the text, however long it lasts; a
            // mark faded into it would lie within a word gap of the letter before.
            const double wordGap = WordGapFrames(timing);
            if (double(gap.length) >= wordGap || (gap.open && frame.inputEnded_)) {
                gapStray.push_back(
                    StrayIn(gap.begin, std::min<std::int64_t>(gap.length, std::lround(wordGap))));
                return kWordGap;
            }
            if (gap.open) {
                waiting = !frame.allHeld_;
                return std::nullopt;
            }
            const auto told = TellGap(timing, gap.length);
            if (!told)
                return std::nullopt;
            confidence *= kindMatters ? told->probability : told->sameLetters;
            Learn(false, told->kind, gap.length);
            if (told->kind != kElementGap)
                gapStray.push_back(StrayIn(gap.begin, gap.length));
            return told->kind;
        }

        // The strongest smoothed energy inside a gap, clear of the smear of the marks
        // around it.
        double StrayIn(std::int64_t begin, std::int64_t length) const {
            const auto clear = std::lround(kEnvelopeSmoothingUnits * frame.unit_);
            double strongest = 0.0;
            for (std::int64_t f = begin + clear; f < begin + length - clear; ++f)
                strongest = std::max(
                    strongest, frame.cut_.smoothed[static_cast<std::size_t>(f - frame.cut_.first)]);
            return strongest;
        }

        // A mark as the fade evidence takes it: energies over the noise, its first unit
        // standing for its side towards the quiet before it.
        MeasuredMark Measured(const Span& span, bool afterQuiet) const {
            const auto [mean, frames] = frame.cut_.MeanEnergy(span.begin, span.length);
            const auto [edge, edgeFrames] = frame.cut_.MeanEnergy(span.begin, EdgeLength(span));
            MeasuredMark m;
            m.at = double(span.begin);
            m.energy = mean - 1.0;
            m.frames = frames;
            m.edgeEnergy = edge - 1.0;
            m.edgeFrames = edgeFrames;
            m.quietBefore = afterQuiet;
            return m;
        }

        // The mark before a word gap: its last unit stands for its side towards the quiet
        // (a mark between two word gaps is judged by its first unit alone).
        void QuietAfter(MeasuredMark& m, const Span& span) const {
            if (!m.quietBefore) {
                const std::int64_t length = EdgeLength(span);
                const auto [edge, frames] =
                    frame.cut_.MeanEnergy(span.begin + span.length - length, length);
                m.edgeEnergy = edge - 1.0;
                m.edgeFrames = frames;
            }
            m.quietAfter = true;
        }

        std::int64_t EdgeLength(const Span& span) const {
            return std::min(span.length, std::max(1L, std::lround(frame.unit_)));
        }

        // What the marks and gaps show of fading, as a share of the confidence kept.
        double Evidence() const {
            std::vector<double> sorted = markEnergies;
            std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                             sorted.end());
            const double typical = sorted[sorted.size() / 2];
            double kept =
                std::pow(kFadedMarkShare, FadedMarks(letterMarks, kFadeReachUnits * frame.unit_));
            for (double e : gapStray) {
                if (e > std::max(kNoiseReach, kStrayShare * typical))
                    kept *= kFadedMarkShare;
            }
            return kept;
        }

        static char LetterOf(const std::string& pattern) {
            for (char c = 'A'; c <= 'Z'; ++c) {
                if (MorsePattern(c) == pattern)
                    return c;
            }
            return 0;
        }
    };

    const CutEnvelope& cut_;
    const std::vector<Span>& spans_;
    double unit_;
    bool inputEnded_;
    bool allHeld_;
    const CallSignKeying& call_ = KeyingOfCallSign();
};

}  // namespace

EnvelopeReading ReadEnvelope(const BasebandHistory& history, std::int64_t start, double unit,
                             bool inputEnded) {
    EnvelopeReading reading;
    const LineWindow window = LineWindowOf(history, start, unit, inputEnded);
    const bool allHeld = window.allHeld;
    if (!window.holdsCallSign) {
        reading.complete = allHeld;
        return reading;
    }
    const CutEnvelope cut = CutIntoSpans(history, window.first, window.last, unit);
    const EnvelopeFrame frame(cut, unit, inputEnded, allHeld);
    const std::optional<std::size_t> callAt = frame.FindCallSign(start);
    if (!callAt) {
        reading.complete = allHeld;
        return reading;
    }
    const KnownSpans callSign = frame.CallSignSpans(*callAt);
    Pass pass = frame.Read(*callAt, LearnTiming(callSign, kCallSignSpreadMargin));
    // The frame's own spans teach the sender's timing better than the call sign's alone,
    // and follow a speed that wanders: the letters are read again on what the first
    // reading learned, once it has told more than the call sign.
    if (pass.reading.complete && pass.told.Count() > callSign.Count() + 2 * kFrameLetters) {
        const Pass again = frame.Read(*callAt, LearnTiming(pass.told, kFrameSpreadMargin));
        if (again.reading.complete)
            pass = again;
    }
    return pass.reading;
}

}  // namespace tavo::receiver
