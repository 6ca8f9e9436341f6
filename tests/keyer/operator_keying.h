#pragma once

// Morse keyed as a person or a keyer sends it: the dah/dit ratio, the weight, jitter on
// every element and a speed that wanders over the pass. Gives the keying envelope (0 key
// up, 1 key down, with soft edges) and when each line was sent, for a channel to carry.

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::testing_support {

struct OperatorTiming {
    double wpm = 20.0;         // PARIS speed: a unit is 1.2 / wpm seconds
    double dahDitRatio = 3.0;  // hand keys and bugs send 2.5 to 4
    // Key-down lengthened by this many units and the key-up after it shortened by as
    // much: keyers call it weight; a heavy fist sends +0.2 to +0.3.
    double weight = 0.0;
    // Each element and gap lasts its time times (1 + jitter * a standard normal); a good
    // hand sender stays near 5 %, a tired one reaches 15 %.
    double jitter = 0.0;
    // The speed swings this fraction either side (0.1 for +-10 %) over `wanderSeconds`:
    // an operator slows down and speeds up over minutes, not within a letter.
    double speedWander = 0.0;
    double wanderSeconds = 90.0;
    double edgeSeconds = 0.004;  // raised-cosine rise and fall: a 4 ms keying filter
};

// A line to key and whether it is one of the beacon's.
struct ScriptLine {
    std::string text;  // upper-case letters, digits, '/', '?', '.', ',', '='; space = word gap
    bool beacon = false;
};

// A keyed line: what was sent and when.
struct SentLine {
    std::string text;
    bool beacon = false;
    double startSeconds = 0.0;  // first key-down
    double endSeconds = 0.0;    // last key-up
};

struct Keying {
    double sampleRate = 0.0;
    std::vector<float> envelope;  // 0 to 1, one value per sample
    std::vector<SentLine> lines;
};

// The pause between lines: `units` of the sender's speed plus `seconds`. A keyer reading
// the lines as one text leaves one word space (7 units, 0 s); a beacon that sends a line
// every so often leaves seconds.
struct LineGap {
    double units = 0.0;
    double seconds = 2.0;
};

// Keys `script` after `leadSeconds` of quiet, with `gap` between lines and after the last.
Keying KeyLines(const std::vector<ScriptLine>& script, const OperatorTiming& timing,
                double sampleRate, double leadSeconds, LineGap gap, std::uint64_t seed);

// Key-down and key-up spans of one line in nominal units (dah 3, gaps 1, 3, 7); true for
// key-down. Characters without a Morse pattern are skipped.
std::vector<std::pair<bool, double>> NominalSpans(const std::string& line);

}  // namespace tavo::testing_support
