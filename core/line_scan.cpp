#include "core/line_scan.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVO_X86 1
#endif

namespace tavo {

namespace {

bool ScalarForced() {
    const char* value = std::getenv("TAVO_FORCE_SCALAR");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool vectorScan = !ScalarForced();

// Byte masks of one 32-byte window, bit i for byte i.
struct WindowMasks {
    std::uint32_t lineEnd;  // CR or LF
    std::uint32_t space;
    std::uint32_t q, z, zero, s, a, t;  // the call sign's letters, either case
};

// From the masks to the bytes the line keeps: a call sign starts wherever its six
// letters follow one another. "QZ0SAT" has no prefix that is also a suffix, so its
// occurrences cannot overlap and the byte loop's left-to-right removal takes exactly these.
// Returns the line's length; `kept` gets a bit for each byte kept.
int KeptBytes(const WindowMasks& m, std::uint32_t& kept) {
    const int length = std::countr_zero(m.lineEnd);
    const std::uint32_t line = (std::uint32_t{1} << length) - 1;
    // A call sign's six letters all lie before the line end, which is no letter.
    const std::uint32_t starts =
        (m.q & (m.z >> 1) & (m.zero >> 2) & (m.s >> 3) & (m.a >> 4) & (m.t >> 5)) & line;
    const std::uint32_t callSigns =
        starts | starts << 1 | starts << 2 | starts << 3 | starts << 4 | starts << 5;
    kept = line & ~callSigns & ~m.space;
    return length;
}

// The first `keep` kept bytes of `upper`, one set bit at a time.
std::size_t CompactBitByBit(const char* upper, std::uint32_t kept, char* out, std::size_t keep) {
    std::size_t n = 0;
    for (; kept != 0 && n < keep; kept &= kept - 1)
        out[n++] = upper[std::countr_zero(kept)];
    return n;
}

#if TAVO_X86

// Upper-cases a to z: 0x20 off where the byte lies between them.
inline __m128i UpperSse2(__m128i x) {
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)),
                                        _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), x));
    return _mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

inline std::uint32_t MaskSse2(__m128i low, __m128i high, char c) {
    const __m128i v = _mm_set1_epi8(c);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, v))) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, v))) << 16;
}

const char* NormaliseSse2(const char* p, char* out, std::size_t keep, std::size_t& size) {
    const __m128i rawLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i rawHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    WindowMasks m;
    m.lineEnd = MaskSse2(rawLow, rawHigh, '\r') | MaskSse2(rawLow, rawHigh, '\n');
    if (m.lineEnd == 0)
        return nullptr;
    const __m128i low = UpperSse2(rawLow);
    const __m128i high = UpperSse2(rawHigh);
    alignas(16) char upper[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(upper), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(upper + 16), high);
    m.space = MaskSse2(low, high, ' ');
    m.q = MaskSse2(low, high, 'Q');
    m.z = MaskSse2(low, high, 'Z');
    m.zero = MaskSse2(low, high, '0');
    m.s = MaskSse2(low, high, 'S');
    m.a = MaskSse2(low, high, 'A');
    m.t = MaskSse2(low, high, 'T');
    std::uint32_t kept = 0;
    const int length = KeptBytes(m, kept);
    size = CompactBitByBit(upper, kept, out, keep);
    return p + length;
}

// For each way of keeping some of eight bytes, the shuffle that packs the kept ones to
// the front (0x80 clears a lane).
constexpr std::array<std::array<std::uint8_t, 8>, 256> kPackOrder = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        std::size_t n = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (bits & (1u << i))
                table[bits][n++] = static_cast<std::uint8_t>(i);
        }
        for (; n < 8; ++n)
            table[bits][n] = 0x80;
    }
    return table;
}();

__attribute__((target("avx2"))) inline std::uint32_t MaskAvx2(__m256i x, char c) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(c))));
}

__attribute__((target("avx2"))) const char* NormaliseAvx2(const char* p, char* out,
                                                          std::size_t keep, std::size_t& size) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    WindowMasks m;
    m.lineEnd = MaskAvx2(raw, '\r') | MaskAvx2(raw, '\n');
    if (m.lineEnd == 0)
        return nullptr;
    const __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi8(raw, _mm256_set1_epi8('a' - 1)),
                                           _mm256_cmpgt_epi8(_mm256_set1_epi8('z' + 1), raw));
    const __m256i up = _mm256_sub_epi8(raw, _mm256_and_si256(lower, _mm256_set1_epi8(0x20)));
    alignas(32) char upper[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(upper), up);
    m.space = MaskAvx2(up, ' ');
    m.q = MaskAvx2(up, 'Q');
    m.z = MaskAvx2(up, 'Z');
    m.zero = MaskAvx2(up, '0');
    m.s = MaskAvx2(up, 'S');
    m.a = MaskAvx2(up, 'A');
    m.t = MaskAvx2(up, 'T');
    std::uint32_t kept = 0;
    const int length = KeptBytes(m, kept);
    // Eight bytes at a time, each group packed by one shuffle from a table of the 256
    // ways eight bytes can be kept, and stored straight after the bytes before it.
    std::size_t n = 0;
    for (int group = 0; group < 4 && n < keep; ++group) {
        const auto bits = static_cast<std::uint8_t>(kept >> (8 * group));
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + 8 * group));
        const __m128i order =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPackOrder[bits].data()));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_shuffle_epi8(bytes, order));
        n += static_cast<std::size_t>(std::popcount(bits));
    }
    size = n < keep ? n : keep;
    return p + length;
}

using Normalise = const char* (*)(const char*, char*, std::size_t, std::size_t&);

// Chosen once, on first use: the processor's features are known by then whatever the
// order in which the program's globals were set up.
Normalise ChosenNormalise() {
    static const Normalise chosen = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? NormaliseAvx2 : NormaliseSse2;
    }();
    return chosen;
}

#endif

}  // namespace

bool VectorScanEnabled() {
#if TAVO_X86
    return vectorScan;
#else
    return false;
#endif
}

void SetVectorScan(bool enabled) {
    vectorScan = enabled;
}

namespace detail {

const char* VectorNormaliseLine(const char* p, const char* end, char* out, std::size_t keep,
                                std::size_t& size) {
#if TAVO_X86
    if (end - p < 32)
        return nullptr;
    return ChosenNormalise()(p, out, keep, size);
#else
    (void)p;
    (void)end;
    (void)out;
    (void)keep;
    (void)size;
    return nullptr;
#endif
}

}  // namespace detail

}  // namespace tavo
