// HexTextToLong against a second reading of the same rules built on strtoul.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/frame_decoder.h"

namespace {

std::int32_t Reference(std::string text) {
    // One prefix at most is taken off, 0x or &h in either case.
    if (text.size() >= 2 && (text[0] == '0' || text[0] == '&') &&
        ((text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ||
         (text[0] == '&' && (text[1] == 'h' || text[1] == 'H')))) {
        text = text.substr(2);
    }
    std::size_t digits = 0;
    while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    // Eight digits fill 32 bits; a longer run gives 0 and is not cut short.
    if (digits == 0 || digits > 8)
        return 0;
    const unsigned long value = std::strtoul(text.substr(0, digits).c_str(), nullptr, 16);
    // The count of digits, not the value, sets the width: FFFF has four and gives -1, while 0FFFF
    // has five and gives 65535.
    if (digits <= 4)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (tavo::HexTextToLong(text) != Reference(text))
        std::abort();
    return 0;
}
