#pragma once

// The program's one upper-casing rule: a to z become A to Z; every other byte, letters
// of the 8-bit code page above 127 included, stays as it is.

namespace tavo {

constexpr char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace tavo
