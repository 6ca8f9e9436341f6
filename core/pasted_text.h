#pragma once

// Cutting the paste box's text into lines.

#include <string_view>

namespace tavo {

// Calls `take(piece)` for each piece of `text` cut at carriage return + line feed pairs,
// first to last. A lone carriage return or line feed stays inside its piece; the empty
// piece after a final pair counts; the empty text has no pieces. `take` returns false to
// stop. Returns true when every piece was taken.
template <class Take>
bool ForEachPastedPiece(std::string_view text, Take&& take) {
    if (text.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pair = text.find("\r\n", start);
        const std::string_view piece = text.substr(
            start, pair == std::string_view::npos ? std::string_view::npos : pair - start);
        if (!take(piece))
            return false;
        if (pair == std::string_view::npos)
            return true;
        start = pair + 2;
    }
}

}  // namespace tavo
