#pragma once

// A count given on a bench program's command line, such as --frames 20.

namespace tavo::bench {

// True, with the value in `out`, when `text` is one or more decimal digits and nothing
// else that fit in an unsigned long long. False for an empty text, a sign, blanks, letters
// or a value too large; `out` is then of no use. The caller checks its own bounds.
bool ParseCount(const char* text, unsigned long long& out);

}  // namespace tavo::bench
