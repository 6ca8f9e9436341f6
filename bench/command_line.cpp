#include "decimal_count.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace tavo::bench {

bool ParseCount(const char* text, unsigned long long& out) {
    // strtoull alone would skip leading blanks and take a minus sign as a wrap-around.
    if (!std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace tavo::bench
