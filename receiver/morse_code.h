#pragma once

// Morse timing of the beacon's characters, in units: a dot is one unit of key-down, a dash
// three; one unit of key-up separates the elements of a character, three separate
// characters and seven separate words.

#include <array>
#include <string_view>
#include <vector>

namespace tavo::receiver {

inline constexpr int kDashUnits = 3;
inline constexpr int kLetterGapUnits = 3;
inline constexpr int kWordGapUnits = 7;

// Dots and dashes of a character ('.' and '-'), or empty for a character the beacon never
// sends. Knows A to Z and 0 to 9.
std::string_view MorsePattern(char character);

// One key-down span of a character: where it starts and how long it lasts, in units from
// the character's first key-down.
struct Mark {
    int start = 0;
    int length = 0;
};

// The key-down spans of a character and its length from the first key-down to the end of
// the last.
struct CharacterTiming {
    std::vector<Mark> marks;
    int units = 0;
};

CharacterTiming TimingOf(char character);

// The same for a word: characters three units apart.
CharacterTiming TimingOfWord(std::string_view word);

// The beacon's call sign as key-down and key-up spans: which of its marks are dashes,
// which of the gaps between them are letter gaps, and its length in units.
struct CallSignKeying {
    std::vector<bool> dash;
    std::vector<bool> letterGap;
    int units = 0;
};
const CallSignKeying& KeyingOfCallSign();

// The 26 letters a frame is made of, A to Z, with their timing.
const std::array<CharacterTiming, 26>& LetterTimings();

// Every character another station may key: the letters, the digits, the punctuation of
// ITU-R M.1677 and the prosigns sent as one character (AR, SK, BT, KN, SN, the error
// sign). A reading of our call sign must stand against each of these.
struct MorseCharacter {
    std::string_view name;     // "A", "0", "/", "<SK>"
    std::string_view pattern;  // dots and dashes
};
const std::vector<MorseCharacter>& MorseAlphabet();

// The timing of a pattern of dots and dashes.
CharacterTiming TimingOfPattern(std::string_view pattern);

}  // namespace tavo::receiver
