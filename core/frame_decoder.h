#pragma once

// Turning one received beacon line into a frame record.
//
// Texts here are byte strings in the 8-bit code page (Latin-1 / Windows-1252):
// one character is one byte.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo {

// Number of characters in a frame once its line is normalised.
inline constexpr std::size_t kFrameLength = 11;

// One decoded frame. A fresh record is empty: no text, status 0, all values 0.
struct FrameRecord {
    std::string Text;                // the normalised frame, 11 bytes
    std::int32_t Status = 0;         // the status word
    std::array<double, 9> Values{};  // Values[k] is channel k (1..8); Values[0] stays 0
};

// Letter value of the text's first byte: its code minus 65, so A = 0 .. Z = 25,
// '0' = -17, ' ' = -33, code 255 = 190. An empty text counts as code 0 (-65).
double LetterValue(std::string_view text);

// Reads hexadecimal digits, with or without a "0X" or "&H" prefix (either case), as a
// 32-bit signed number. Reading stops at the first non-digit. One to four digits are a
// signed 16-bit number (FFFF = -1), five to eight digits a signed 32-bit number; no digit,
// or more than eight, gives 0. Never fails.
std::int32_t HexTextToLong(std::string_view text);

// Upper-cases a to z, removes every "QZ0SAT" (one left-to-right pass, no overlaps),
// then removes every space. Other bytes, tabs included, stay.
std::string NormaliseLine(std::string_view line);

// A normalised line is a frame exactly when it has 11 characters.
inline bool IsFrame(std::string_view normalised) {
    return normalised.size() == kFrameLength;
}

// Fills `record` from a normalised line that passed IsFrame: Text, Status, then
// Values[1..8], each formula worked left to right in double precision.
// Values[0] is left untouched.
void DecodeFrame(std::string_view frame, FrameRecord& record);

// Status word of a frame from its first three bytes: the decimal texts of their letter
// values joined, read as hexadecimal (B, C, D give "123", so 291).
std::int32_t StatusFromLetters(unsigned char first, unsigned char second, unsigned char third);

// Value of channel 1..8 for the byte that carries it.
double ChannelValue(int channel, unsigned char byte);

}  // namespace tavo
