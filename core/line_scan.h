#pragma once

// Normalising a whole short line with vector instructions: one pass over 32 bytes finds
// the line end, the spaces and every call sign at once, where the byte loop of
// LineNormaliser takes the bytes one by one. Both give exactly the same bytes; the byte
// loop stays the reference and takes every line this pass cannot.

#include <cstddef>

namespace tavo {

// Whether lines go through the vector pass where the processor has one (SSE2, or AVX2
// where present). On by default; TAVO_FORCE_SCALAR=1 in the environment turns it off, so
// that both ways can be run and compared.
bool VectorScanEnabled();
void SetVectorScan(bool enabled);

namespace detail {

// Room `out` must have below: the pass writes whole groups of eight bytes, the last one
// starting before the twelfth byte kept.
inline constexpr std::size_t kVectorOutBytes = 20;

// Normalises the line that starts at `p` when it ends (CR or LF) within the next 32 bytes
// and those 32 bytes lie before `end`: its first kept bytes (at most `keep`, at most 12)
// go to `out`, their number to `size`, and the line end is returned. Returns null,
// touching nothing, when the line is longer or too near `end`.
const char* VectorNormaliseLine(const char* p, const char* end, char* out, std::size_t keep,
                                std::size_t& size);

}  // namespace detail

}  // namespace tavo
