/*
 * Builds seeded text for stations other than the beacon and mixes it with the beacon's own lines.
 * TrafficLines holds the one random generator and passes it by reference to a builder for the
 * chosen kind, which draws its words, codes and call signs through Pick. The text therefore hangs
 * on the order of draws as well as on the seed: a draw added, dropped or moved changes the rest of
 * that line and the lines after it. BeaconLines and Interleave draw nothing; one flags its lines
 * as the beacon's, the other only sets the order of lines.
 */
#include "cw_traffic.h"

#include <array>
#include <random>
#include <string_view>

#include "beacon_keyer.h"

namespace tavo::testing_support {

namespace {

using Random = std::mt19937_64;

// Gives 0 to n - 1, each equally likely. `n` must be at least 1, since 0 - 1 wraps round to the
// largest std::size_t. The C++ standard leaves the distribution's algorithm to the library, so a
// seed is sure to repeat its text only with the same standard library.
std::size_t Pick(Random& random, std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

// The view refers to a string literal, so it stays valid after the array is gone, as with the
// local one in SatelliteBeacon.
template <std::size_t N>
std::string_view PickFrom(Random& random, const std::array<std::string_view, N>& words) {
    return words[Pick(random, N)];
}

std::string Letters(Random& random, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text.push_back(static_cast<char>('A' + Pick(random, 26)));
    return text;
}

// An amateur call sign: one or two letters, a digit, one to three letters.
std::string CallSign(Random& random) {
    std::string call = Letters(random, 1 + Pick(random, 2));
    call.push_back(static_cast<char>('0' + Pick(random, 10)));
    return call + Letters(random, 1 + Pick(random, 3));
}

// Words English CW is made of, long ones among them: long words are where a decoder
// finds eleven letters in a row.
constexpr std::array<std::string_view, 48> kWords = {
    "THE",      "QUICK",       "BROWN",      "FOX",         "JUMPS",     "OVER",    "LAZY",
    "DOG",      "COLLEGE",     "TECHNOLOGY", "UNIVERSITY",  "SATELLITE", "WEATHER", "ANTENNA",
    "RECEIVER", "TRANSMITTER", "BATTERY",    "TEMPERATURE", "GOOD",      "MORNING", "EVENING",
    "NAME",     "HERE",        "IS",         "AND",         "MY",        "RIG",     "RUNNING",
    "WATTS",    "INTO",        "YAGI",       "CONDITIONS",  "TODAY",     "THANKS",  "FOR",
    "CALL",     "SIGNAL",      "STRONG",     "FADING",      "SOMETIMES", "PLEASE",  "REPEAT",
    "STATION",  "SQUARE",      "LOCATOR",    "AMATEUR",     "RADIO",     "CLUB"};

constexpr std::array<std::string_view, 16> kQCodes = {"QTH", "QRZ", "QSL", "QRM", "QSB", "QRN",
                                                      "QRT", "QSY", "QRP", "QRO", "5NN", "599",
                                                      "TU",  "73",  "RST", "UR"};

// Call signs one letter, digit or gap from ours. QZ0SAI and QZ0SAS end in marks that fill the
// T's dash but for one key-up unit.
constexpr std::array<std::string_view, 9> kLookAlikes = {
    "QZ1SAT", "Q20SAT", "QZ0SA", "QZ0SAS", "QZ0SAI", "QZ9SAT", "OZ0SAT", "QZ0SET", "QZ0ST"};

std::string PlainEnglish(Random& random) {
    std::string line;
    // Pick gives 0 to 7 here, so a line has 5 to 12 words; the same word may come up twice.
    const std::size_t words = 5 + Pick(random, 8);
    for (std::size_t i = 0; i < words; ++i)
        line += (i ? " " : "") + std::string(PickFrom(random, kWords));
    return line;
}

std::string QCodes(Random& random) {
    std::string line = CallSign(random) + " DE " + CallSign(random);
    // 4 to 9 codes, repeats allowed.
    const std::size_t codes = 4 + Pick(random, 6);
    for (std::size_t i = 0; i < codes; ++i)
        line += " " + std::string(PickFrom(random, kQCodes));
    return line + " K";
}

std::string CqCall(Random& random) {
    const std::string call = CallSign(random);
    return "CQ CQ CQ DE " + call + " " + call + " " + call + " K";
}

std::string LookAlike(Random& random) {
    // Grouped or whole, as our beacon sends its letters.
    std::string line(PickFrom(random, kLookAlikes));
    // Eleven letters, as long as a frame from RandomFrames, so in the text only the call sign
    // tells this line from a beacon line. "ABCDEFGHIJK" goes out whole or as "ABC DEF GHI JK", at
    // even odds.
    const std::string letters = Letters(random, 11);
    return line + " " +
           (Pick(random, 2) ? letters
                            : letters.substr(0, 3) + " " + letters.substr(3, 3) + " " +
                                  letters.substr(6, 3) + " " + letters.substr(9));
}

std::string SatelliteBeacon(Random& random) {
    // Plain-text beacons as small satellites send them: a call sign, a name, readings.
    constexpr std::array<std::string_view, 4> kCalls = {"JR1ZTT", "RS44", "UO11", "LO90"};
    const std::string call(PickFrom(random, kCalls));
    // BATT reads 0 to 98 and TEMP 0 to 59, with no leading zero, so a reading is one or two digits
    // long.
    return "DE " + call + " " + call + " " + std::string(PickFrom(random, kWords)) + " " +
           std::string(PickFrom(random, kWords)) + " BATT " + std::to_string(Pick(random, 99)) +
           " TEMP " + std::to_string(Pick(random, 60)) + " MODE " + Letters(random, 4);
}

}  // namespace

const char* TrafficKindName(TrafficKind kind) {
    // Without a default case a compiler can warn when a new kind has no name here. The empty
    // string after the switch is only reached by a value that is none of the enumerators.
    switch (kind) {
        case TrafficKind::kPlainEnglish:
            return "plain English";
        case TrafficKind::kQCodes:
            return "Q-codes";
        case TrafficKind::kCqCalls:
            return "CQ calls";
        case TrafficKind::kLookAlikeCalls:
            return "look-alike calls";
        case TrafficKind::kSatelliteBeacon:
            return "satellite beacon";
        case TrafficKind::kMixed:
            return "mixed";
    }
    return "";
}

// Lines are drawn one after another from a single generator, so a larger `count` with the same
// seed keeps the earlier lines and adds to them.
std::vector<ScriptLine> TrafficLines(TrafficKind kind, std::size_t count, std::uint64_t seed) {
    Random random(seed);
    std::vector<ScriptLine> lines;
    for (std::size_t i = 0; i < count; ++i) {
        TrafficKind k = kind;
        // The cast relies on the five real kinds being enumerators 0 to 4 with kMixed after them.
        // A new kind must go before kMixed, and the 5 must grow with it, or it never turns up in
        // mixed traffic.
        if (k == TrafficKind::kMixed)
            k = static_cast<TrafficKind>(Pick(random, 5));
        switch (k) {
            case TrafficKind::kPlainEnglish:
                lines.push_back({PlainEnglish(random)});
                break;
            case TrafficKind::kQCodes:
                lines.push_back({QCodes(random)});
                break;
            case TrafficKind::kCqCalls:
                lines.push_back({CqCall(random)});
                break;
            case TrafficKind::kLookAlikeCalls:
                lines.push_back({LookAlike(random)});
                break;
            default:
                lines.push_back({SatelliteBeacon(random)});
                break;
        }
    }
    return lines;
}

std::vector<ScriptLine> BeaconLines(const std::vector<std::string>& frames, bool grouped) {
    std::vector<ScriptLine> lines;
    for (const std::string& frame : frames)
        lines.push_back({BeaconLine(frame, grouped), true});
    return lines;
}

// Traffic is used in order and each line at most once. When it runs out, the remaining beacon
// lines follow one another directly; traffic left after the last gap is dropped. Three beacon
// lines, four traffic lines and `perGap` 2 give B T T B T T B.
std::vector<ScriptLine> Interleave(const std::vector<ScriptLine>& beacon,
                                   const std::vector<ScriptLine>& traffic, std::size_t perGap) {
    std::vector<ScriptLine> lines;
    std::size_t next = 0;
    for (const ScriptLine& line : beacon) {
        lines.push_back(line);
        for (std::size_t i = 0; i < perGap && next < traffic.size(); ++i)
            lines.push_back(traffic[next++]);
    }
    return lines;
}

}  // namespace tavo::testing_support
