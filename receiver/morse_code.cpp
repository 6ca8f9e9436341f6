/*
 * Turns dot and dash patterns into key-down spans counted in units, the timing that readers of the
 * call sign and the letters work from. A character is looked up as a pattern, the pattern is
 * walked into marks, and a word is built by shifting its characters' marks along one running
 * position. The call sign's keying, the letter timings and the alphabet are each built on first
 * use, then handed out by reference to the same constant object.
 */
#include "receiver/morse_code.h"

#include "core/beacon_call_sign.h"

namespace tavo::receiver {

// The views point at string literals, so they stay valid after the call. Lower case is not folded:
// 'a' gives an empty pattern.
std::string_view MorsePattern(char character) {
    static constexpr std::array<std::string_view, 26> kLetters = {
        ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
        ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
        "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
    static constexpr std::array<std::string_view, 10> kDigits = {
        "-----", ".----", "..---", "...--", "....-", ".....", "-....", "--...", "---..", "----."};
    if (character >= 'A' && character <= 'Z')
        return kLetters[static_cast<std::size_t>(character - 'A')];
    if (character >= '0' && character <= '9')
        return kDigits[static_cast<std::size_t>(character - '0')];
    return {};
}

CharacterTiming TimingOf(char character) {
    return TimingOfPattern(MorsePattern(character));
}

// For ".-" the dot is {0, 1}, the gap moves the position to 2, the dash is {2, 3} and the length
// is 5. An empty pattern gives no marks and 0 units.
CharacterTiming TimingOfPattern(std::string_view pattern) {
    CharacterTiming timing;
    int at = 0;
    for (char element : pattern) {
        if (at > 0)
            at += 1;  // the gap between elements
        const int length = element == '-' ? kDashUnits : 1;
        timing.marks.push_back({at, length});
        at += length;
    }
    timing.units = at;
    return timing;
}

CharacterTiming TimingOfWord(std::string_view word) {
    CharacterTiming timing;
    int at = 0;
    for (char character : word) {
        if (at > 0)
            at += kLetterGapUnits;
        // A character's length stops at its last key-down, so the gap is added here and not
        // counted twice: in "ET", E ends at 1 and T starts at 4.
        const CharacterTiming one = TimingOf(character);
        for (const Mark& mark : one.marks)
            timing.marks.push_back({at + mark.start, mark.length});
        at += one.units;
    }
    timing.units = at;
    return timing;
}

const CallSignKeying& KeyingOfCallSign() {
    static const CallSignKeying pattern = [] {
        CallSignKeying p;
        const CharacterTiming call = TimingOfWord(kBeaconCallSign);
        for (std::size_t i = 0; i < call.marks.size(); ++i) {
            p.dash.push_back(call.marks[i].length > 1);
            // The last mark has no gap after it, so letterGap is one shorter than dash; entry i is
            // the gap after mark i. Gaps are one unit inside a character and three between
            // characters, so more than one means a letter gap.
            if (i + 1 < call.marks.size())
                p.letterGap.push_back(
                    call.marks[i + 1].start - call.marks[i].start - call.marks[i].length > 1);
        }
        p.units = call.units;
        return p;
    }();
    return pattern;
}

const std::array<CharacterTiming, 26>& LetterTimings() {
    static const std::array<CharacterTiming, 26> timings = [] {
        std::array<CharacterTiming, 26> all;
        // Index 0 is A and 25 is Z.
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = TimingOf(static_cast<char>('A' + i));
        return all;
    }();
    return timings;
}

const std::vector<MorseCharacter>& MorseAlphabet() {
    static const std::vector<MorseCharacter> alphabet = [] {
        static constexpr std::array<std::string_view, 36> kNames = {
            "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
            "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
            "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        std::vector<MorseCharacter> all;
        // Only the first character is looked up, so each name in this table must be a single
        // character; prosigns carry their patterns below.
        for (std::string_view name : kNames)
            all.push_back({name, MorsePattern(name[0])});
        static constexpr std::array<MorseCharacter, 23> kOthers = {
            {{".", ".-.-.-"},   {",", "--..--"},      {"?", "..--.."},       {"'", ".----."},
             {"!", "-.-.--"},   {"/", "-..-."},       {"(", "-.--."},        {")", "-.--.-"},
             {"&", ".-..."},    {":", "---..."},      {";", "-.-.-."},       {"=", "-...-"},
             {"+", ".-.-."},    {"-", "-....-"},      {"_", "..--.-"},       {"\"", ".-..-."},
             {"$", "...-..-"},  {"@", ".--.-."},      {"<SK>", "...-.-"},    {"<SN>", "...-."},
             {"<CT>", "-.-.-"}, {"<HH>", "........"}, {"<SOS>", "...---..."}}};
        // KN is "(" and AR is "+", BT is "=": one pattern each.
        for (const MorseCharacter& c : kOthers)
            all.push_back(c);
        return all;
    }();
    return alphabet;
}

}  // namespace tavo::receiver
