#pragma once

// Normalises one line while its bytes arrive, so a line of any length can be taken
// without holding it: upper-case a to z, drop "QZ0SAT", drop spaces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/ascii_case.h"
#include "core/beacon_call_sign.h"
#include "core/line_end.h"
#include "core/line_scan.h"

namespace tavo {

namespace detail {

// UpperAscii of every byte, for the scanning loops.
inline constexpr std::array<char, 256> kUpperAscii = [] {
    std::array<char, 256> table{};
    for (std::size_t i = 0; i < 256; ++i)
        table[i] = UpperAscii(static_cast<char>(i));
    return table;
}();

// For the scanning loop, one lookup per byte: the upper-cased byte in the low 8 bits and
// its kind above them.
inline constexpr unsigned kPlain = 0;
inline constexpr unsigned kSpace = 1;
inline constexpr unsigned kNeedsCare = 2;  // CR, LF and the call sign's first letter
inline constexpr std::array<std::uint16_t, 256> kScanTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t i = 0; i < 256; ++i) {
        const auto upper = static_cast<unsigned char>(kUpperAscii[i]);
        unsigned kind = kPlain;
        if (upper == ' ')
            kind = kSpace;
        if (upper == '\r' || upper == '\n' ||
            upper == static_cast<unsigned char>(kBeaconCallSign[0])) {
            kind = kNeedsCare;
        }
        table[i] = static_cast<std::uint16_t>((kind << 8) | upper);
    }
    return table;
}();

// The letters of a partly matched call sign turn out to be text (they hold no space).
template <class Emit>
void ReleaseHeldCallSign(std::size_t& matched, Emit& emit) {
    for (std::size_t i = 0; i < matched; ++i)
        emit(kBeaconCallSign[i]);
    matched = 0;
}

// Takes one upper-cased byte: call-sign letters are held back until the call sign is
// complete (then dropped) or broken (then released); spaces are dropped; everything else
// goes to `emit`. `matched` counts the held letters.
template <class Emit>
void NormaliseByte(char c, std::size_t& matched, Emit& emit) {
    if (c == kBeaconCallSign[matched]) {
        if (++matched == kBeaconCallSign.size())
            matched = 0;  // a whole call sign: dropped
        return;
    }
    // "QZ0SAT" has no prefix that is also its suffix, so after a mismatch the held
    // letters cannot begin another call sign; only `c` itself can.
    if (matched > 0) {
        ReleaseHeldCallSign(matched, emit);
        if (c == kBeaconCallSign[0]) {
            matched = 1;
            return;
        }
    }
    if (c != ' ')
        emit(c);
}

}  // namespace detail

// Keeps the first 12 normalised bytes of a line: enough to tell whether it is an
// 11-byte frame, whatever its length.
class LineNormaliser {
  public:
    // Takes the next bytes of the line.
    void Append(const char* data, std::size_t size) { Scan<false>(data, data + size); }

    // Takes the line's bytes from p up to the first CR or LF and returns where it stopped:
    // at that CR or LF, or at end. Finding the line end and normalising share one pass.
    const char* AppendUntilLineEnd(const char* p, const char* end) { return Scan<true>(p, end); }

    // Ends the line: a partly matched call sign at its end is ordinary text.
    void Finish() {
        std::size_t size = size_;
        std::size_t matched = matched_;
        auto emit = [&](char c) {
            if (size < kKeep)
                bytes_[size++] = c;
        };
        detail::ReleaseHeldCallSign(matched, emit);
        size_ = static_cast<std::uint8_t>(size);
        matched_ = 0;
    }

    // The normalised text kept so far; complete once Finish ran.
    std::string_view Text() const { return {bytes_.data(), size_}; }

    void Reset() {
        size_ = 0;
        matched_ = 0;
    }

  private:
    static constexpr std::size_t kKeep = 12;

    static bool StartsWithCallSign(const char* p) {
        for (std::size_t i = 0; i < kBeaconCallSign.size(); ++i) {
            if (detail::kUpperAscii[static_cast<unsigned char>(p[i])] != kBeaconCallSign[i])
                return false;
        }
        return true;
    }

    template <bool kStopAtLineEnd>
    const char* Scan(const char* p, const char* end) {
        // State lives in locals for the loop: byte stores into bytes_ would otherwise
        // force the compiler to reload the members after every byte.
        std::size_t size = size_;
        std::size_t matched = matched_;
        auto emit = [&](char c) {
            if (size < kKeep)
                bytes_[size++] = c;
        };
        if (size == 0 && matched == 0) {
            // A short line from its start: one vector pass does all of it.
            if constexpr (kStopAtLineEnd) {
                if (VectorScanEnabled()) {
                    if (const char* lineEnd =
                            detail::VectorNormaliseLine(p, end, bytes_.data(), kKeep, size)) {
                        size_ = static_cast<std::uint8_t>(size);
                        return lineEnd;
                    }
                }
            }
            // Most beacon lines start with the call sign: take it off in one step. With
            // nothing kept and nothing held, a whole call sign next is dropped either way.
            if (end - p >= 6 && StartsWithCallSign(p))
                p += 6;
        }
        for (; p != end; ++p) {
            const std::uint16_t entry = detail::kScanTable[static_cast<unsigned char>(*p)];
            const unsigned kind = entry >> 8;
            const char c = static_cast<char>(entry & 0xFF);
            if (kind <= detail::kSpace && matched == 0 && size < kKeep) {
                // The common case, without a branch on where the spaces fall: the byte is
                // written, and kept only when it is no space.
                bytes_[size] = c;
                size += 1 - kind;
                continue;
            }
            if (kStopAtLineEnd && (c == '\r' || c == '\n'))
                break;
            if (size == kKeep) {
                p = kStopAtLineEnd ? FindLineEnd(p, end) : end;
                break;
            }
            detail::NormaliseByte(c, matched, emit);
        }
        size_ = static_cast<std::uint8_t>(size);
        matched_ = static_cast<std::uint8_t>(matched);
        return p;
    }

    // Room for what is kept and for the vector pass's whole groups.
    std::array<char, detail::kVectorOutBytes> bytes_{};
    static_assert(kKeep + 7 < detail::kVectorOutBytes);
    // Small counters: a line's reset then writes them in one store that the next line's
    // loads can read straight back.
    std::uint8_t size_ = 0;
    std::uint8_t matched_ = 0;
};

}  // namespace tavo
