#include "core/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/ascii_case.h"
#include "core/line_normaliser.h"

namespace tavo {

namespace {

double LetterValueOf(unsigned char byte) {
    return static_cast<double>(static_cast<int>(byte) - 65);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c - 'a' + 10;
}

// Reads the digits that follow a "&H" prefix.
std::int32_t ReadHexDigits(std::string_view digits) {
    std::uint32_t value = 0;
    std::size_t count = 0;
    for (char c : digits) {
        if (!IsHexDigit(c))
            break;
        if (++count > 8)
            return 0;  // does not fit in 32 bits: unreadable
        value = (value << 4) | static_cast<std::uint32_t>(HexDigitValue(c));
    }
    if (count == 0)
        return 0;
    if (count <= 4)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(value);
}

}  // namespace

double LetterValue(std::string_view text) {
    return LetterValueOf(text.empty() ? 0 : static_cast<unsigned char>(text.front()));
}

std::int32_t HexTextToLong(std::string_view text) {
    const char first = text.size() > 0 ? UpperAscii(text[0]) : '\0';
    const char second = text.size() > 1 ? UpperAscii(text[1]) : '\0';
    if ((first == '0' && second == 'X') || (first == '&' && second == 'H')) {
        return ReadHexDigits(text.substr(2));
    }
    return ReadHexDigits(text);
}

std::string NormaliseLine(std::string_view line) {
    std::string normalised;
    std::size_t matched = 0;
    auto emit = [&](char c) { normalised.push_back(c); };
    for (char byte : line) {
        detail::NormaliseByte(detail::kUpperAscii[static_cast<unsigned char>(byte)], matched, emit);
    }
    detail::ReleaseHeldCallSign(matched, emit);
    return normalised;
}

namespace {

// What one status byte adds to the status text "<c1><c2><c3>" (decimal letter values)
// when that text is read as hexadecimal: the decimal digits of a letter value taken as
// hexadecimal digits, or the end of the reading for a negative value (its "-").
struct StatusPiece {
    std::uint32_t hexValue = 0;
    std::uint32_t digits = 0;  // 0 for a negative letter value: reading stops there
};

const std::array<StatusPiece, 256> kStatusPieces = [] {
    std::array<StatusPiece, 256> pieces{};
    for (int byte = 0; byte < 256; ++byte) {
        const int value = byte - 65;
        if (value < 0)
            continue;
        StatusPiece& piece = pieces[static_cast<std::size_t>(byte)];
        for (char digit : std::to_string(value)) {
            piece.hexValue = piece.hexValue * 16 + static_cast<std::uint32_t>(digit - '0');
            ++piece.digits;
        }
    }
    return pieces;
}();

}  // namespace

std::int32_t StatusFromLetters(unsigned char first, unsigned char second, unsigned char third) {
    // Same result as HexTextToLong of the joined decimal texts, without building the text.
    std::uint64_t value = 0;
    std::uint32_t digits = 0;
    for (unsigned char byte : {first, second, third}) {
        const StatusPiece& piece = kStatusPieces[byte];
        if (piece.digits == 0)
            break;
        value = (value << (4 * piece.digits)) | piece.hexValue;
        digits += piece.digits;
    }
    if (digits == 0 || digits > 8)
        return 0;
    if (digits <= 4)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

namespace {

double ComputeChannelValue(int channel, unsigned char byte) {
    const double c = LetterValueOf(byte);
    switch (channel) {
        case 1:
            return (c / 25) * 8;
        case 2:
            return ((1000 * c) / 25) * 0.5;
        case 3:
            return (c / 25) * 100;
        case 4:
            return 1000 * ((c / 25) * 1.5) - 0.5;
        case 5:
            return (c / 25) * 70 + 20.15;
        case 6:
            return (c / 25) * 259;
        case 7:
            return (c / 25) * 259;
        case 8:
            return c;
        default:
            return 0;
    }
}

// Each channel depends on one byte only, so every value is worked out once, by the
// formula, and looked up afterwards.
using ChannelTable = std::array<std::array<double, 256>, 9>;

const ChannelTable kChannelValues = [] {
    ChannelTable values{};
    for (int channel = 1; channel <= 8; ++channel) {
        for (int byte = 0; byte < 256; ++byte) {
            values[static_cast<std::size_t>(channel)][static_cast<std::size_t>(byte)] =
                ComputeChannelValue(channel, static_cast<unsigned char>(byte));
        }
    }
    return values;
}();

}  // namespace

double ChannelValue(int channel, unsigned char byte) {
    if (channel < 1 || channel > 8)
        return 0;
    return kChannelValues[static_cast<std::size_t>(channel)][byte];
}

void DecodeFrame(std::string_view frame, FrameRecord& record) {
    // A frame always has 11 bytes; should a shorter text come, missing bytes read as code 0.
    std::array<unsigned char, kFrameLength> bytes{};
    std::memcpy(bytes.data(), frame.data(), std::min(frame.size(), bytes.size()));
    record.Text.assign(frame);
    record.Status = StatusFromLetters(bytes[0], bytes[1], bytes[2]);
    for (std::size_t channel = 1; channel <= 8; ++channel) {
        record.Values[channel] = kChannelValues[channel][bytes[channel + 2]];
    }
}

}  // namespace tavo
