#pragma once

// A bench program's command line: its options read with getopt_long, and the counts they
// take.

#include <getopt.h>

#include <functional>
#include <optional>
#include <string>

namespace tavo::bench {

// True, with the value in `out`, when `text` is one or more decimal digits and nothing
// else that fit in an unsigned long long. False for an empty text, a sign, blanks, letters
// or a value too large; `out` is then of no use. The caller checks its own bounds.
bool ParseCount(const char* text, unsigned long long& out);

// Takes one option: `key` is its entry's value, `value` its argument (null when it takes
// none). Returns nullopt when the value was taken, or else what a value must be, for the
// message ("" when the usage says it well enough).
using TakeOption = std::function<std::optional<std::string>(int key, const char* value)>;

// Reads `argv` with getopt_long over `options`, whose --help entry has the value 'h' (-h
// too). Returns nullopt when the program goes on, or else the exit status it stops with:
// 0 after printing `usage` on stdout for --help; 2 after printing on stderr what was wrong
// (an unknown option, a missing or bad value, a stray argument), headed by `program`, and
// then `usage`.
std::optional<int> ReadOptions(int argc, char** argv, const option* options, const char* program,
                               const char* usage, const TakeOption& take);

}  // namespace tavo::bench
