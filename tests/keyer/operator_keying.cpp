/*
 * Keys script lines into an envelope in three stages. Each line becomes key-down and key-up spans
 * in units, each span is stretched by ratio, weight, jitter and the speed of the moment and
 * appended to a hard 0/1 key, and a last pass over the whole key softens its edges. The length of
 * the key so far is the clock for both the speed wander and the line times, so these agree with
 * the samples. One generator serves all draws, wander phase first and then one per span, so their
 * order decides what a seed gives.
 */
#include "operator_keying.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "receiver/morse_code.h"

namespace tavo::testing_support {

namespace {

// Letters and digits as the beacon sends them, and the signs other traffic uses.
std::string_view PatternOf(char c) {
    switch (c) {
        case '/':
            return "-..-.";
        case '?':
            return "..--..";
        case '.':
            return ".-.-.-";
        case ',':
            return "--..--";
        case '=':
            return "-...-";
        default:
            return receiver::MorsePattern(c);
    }
}

}  // namespace

// A gap is added only once the next character is known to have a pattern, so the list starts and
// ends with key-down, or is empty. "E T" gives down 1, up 7, down 3.
std::vector<std::pair<bool, double>> NominalSpans(const std::string& line) {
    std::vector<std::pair<bool, double>> spans;
    bool afterCharacter = false;
    bool wordGap = false;
    for (char c : line) {
        if (c == ' ') {
            // Leading spaces count for nothing, and several in a row still make one word gap.
            wordGap = afterCharacter;
            continue;
        }
        const std::string_view pattern = PatternOf(c);
        if (pattern.empty())
            continue;
        if (afterCharacter) {
            spans.push_back({false, wordGap ? double(receiver::kWordGapUnits)
                                            : double(receiver::kLetterGapUnits)});
        }
        wordGap = false;
        for (std::size_t e = 0; e < pattern.size(); ++e) {
            if (e > 0)
                spans.push_back({false, 1.0});
            spans.push_back({true, pattern[e] == '-' ? double(receiver::kDashUnits) : 1.0});
        }
        afterCharacter = true;
    }
    return spans;
}

Keying KeyLines(const std::vector<ScriptLine>& script, const OperatorTiming& timing,
                double sampleRate, double leadSeconds, LineGap gap, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 2.0 * std::numbers::pi);
    const double wanderPhase = uniform(random);
    Keying keying;
    keying.sampleRate = sampleRate;
    std::vector<float> key;
    // The unit length at the current time: the speed wanders slowly around its mean.
    const auto unitSeconds = [&] {
        // Read when a span starts, so the speed holds for that whole span.
        const double t = double(key.size()) / sampleRate;
        const double speed =
            timing.wpm *
            (1.0 + timing.speedWander *
                       std::sin(2.0 * std::numbers::pi * t / timing.wanderSeconds + wanderPhase));
        return 1.2 / speed;
    };
    const auto append = [&](bool down, double seconds) {
        key.resize(
            key.size() + static_cast<std::size_t>(std::lround(std::max(0.0, seconds) * sampleRate)),
            down ? 1.0f : 0.0f);
    };
    append(false, leadSeconds);
    for (const ScriptLine& line : script) {
        SentLine sent{line.text, line.beacon, double(key.size()) / sampleRate, 0.0};
        for (const auto& [down, units] : NominalSpans(line.text)) {
            // A dah is `dahDitRatio` dits; weight moves time from each gap to the mark
            // before it.
            double length = down ? (units > 1.0 ? timing.dahDitRatio : 1.0) + timing.weight
                                 : units - timing.weight;
            // The draw is made even at zero jitter, so changing the jitter keeps the same random
            // sequence.
            length *= std::max(0.3, 1.0 + timing.jitter * normal(random));  // never reversed
            append(down, length * unitSeconds());
        }
        sent.endSeconds = double(key.size()) / sampleRate;
        keying.lines.push_back(sent);
        // The line's last mark was lengthened by the weight too, so this gap gives it back; a
        // negative total is cut to zero samples.
        append(false, (gap.units - timing.weight) * unitSeconds() + gap.seconds);
    }
    // Soft edges: a moving average over the edge time, then a raised cosine of it.
    const auto edge =
        static_cast<std::size_t>(std::max(1L, std::lround(timing.edgeSeconds * sampleRate)));
    keying.envelope.assign(key.size(), 0.0f);
    double sum = 0.0;
    // The sum counts key-down samples among the last `edge` ones. At 8000 Hz, 4 ms is 32 samples:
    // 16 of them down give 0.5, all 32 give 1. A mark shorter than the edge never reaches 1.
    for (std::size_t i = 0; i < key.size(); ++i) {
        sum += key[i];
        if (i >= edge)
            sum -= key[i - edge];
        keying.envelope[i] =
            static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * sum / double(edge)));
    }
    return keying;
}

}  // namespace tavo::testing_support
