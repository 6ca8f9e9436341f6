#pragma once

// A sender's own timing: how long its dots, dashes and gaps last and how much they vary,
// learned from spans whose kinds are known (the call sign's, then a whole frame's), and the
// kind of any other span told by its length.
//
// Lengths are compared on a log scale: a hand's error grows with what it sends, and the
// dah/dit ratio, the weight and the speed move every kind by a factor. A span whose length
// fits no kind of keying (a gap of five units, where a dot was lost in a fade) is told as
// none, so that it makes no frame rather than a wrong one.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace tavo::receiver {

// Detection smears each edge of a span by about a frame, whatever the sender.
inline constexpr double kSpanEdgeFrames = 1.0;

// The log of a span's length in frames, a frame at the least.
double LogLength(std::int64_t frames);

// Spans in groups of one kind each: each group's mean log length, and the deviation of a
// span's log length from its group's mean, pooled over the groups (a degree of freedom less
// for each mean). Every group holds a span, and there are more spans than groups.
struct PooledLogLengths {
    std::vector<double> means;
    double deviation = 0.0;
};
PooledLogLengths PoolLogLengths(std::initializer_list<const std::vector<std::int64_t>*> groups);

// Spans of known kinds, lengths in frames.
struct KnownSpans {
    std::vector<std::int64_t> dots, dashes, elementGaps, letterGaps;
    std::size_t Count() const {
        return dots.size() + dashes.size() + elementGaps.size() + letterGaps.size();
    }
};

struct SenderTiming {
    double dot = 0.0, dash = 0.0, elementGap = 0.0, letterGap = 0.0;  // log frames
    double spread = 0.0;  // deviation of a span's log length from its kind's
};

// The timing of `known`, which holds a span of each kind and more spans than kinds; its
// spread widened by `margin` for the few spans it was measured on.
SenderTiming LearnTiming(const KnownSpans& known, double margin);

enum MarkKind : int { kDot = 0, kDash = 1 };
enum GapKind : int { kElementGap = 0, kLetterGap = 1, kWordGap = 2 };

struct Told {
    int kind = 0;
    double probability = 1.0;  // that the span is of that kind, among the kinds of keying
    // That the span is of a kind that reads the same letters: a gap told as a letter gap
    // or a word gap ends a letter either way, and only a frame's end needs the word gap.
    double sameLetters = 1.0;
};

// What a mark or a gap of `length` frames is; nullopt when it fits no kind of keying.
std::optional<Told> TellMark(const SenderTiming& timing, std::int64_t length);
std::optional<Told> TellGap(const SenderTiming& timing, std::int64_t length);

// Frames of this sender's word gap: as long as its letter gap by 7 to 3.
double WordGapFrames(const SenderTiming& timing);

}  // namespace tavo::receiver
