#pragma once

// Finding where a log line ends: the first carriage return or line feed.

#include <cstddef>
#include <cstring>

namespace tavo {

// First CR or LF in [p, end), or end when there is none.
inline const char* FindLineEnd(const char* p, const char* end) {
    // Log lines are short: a plain scan wins for them. A long run without a line end
    // (a binary file, a huge line) goes to memchr.
    const char* shortEnd = (end - p > 64) ? p + 64 : end;
    for (; p != shortEnd; ++p) {
        if (*p == '\n' || *p == '\r')
            return p;
    }
    if (p == end)
        return end;
    const auto size = static_cast<std::size_t>(end - p);
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', size));
    const char* limit = lf ? lf : end;
    const auto* cr =
        static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(limit - p)));
    return cr ? cr : limit;
}

}  // namespace tavo
