/*
 * Narrows UTF-16 text to bytes in a single pass.
 */
#include "ui/latin1_text.h"

namespace tavo::ui {

std::string ToLatin1Bytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Skipping the low half leaves c at 0xD800 or above, so the pair gives one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bytes.push_back(c.unicode() < 256 ? static_cast<char>(c.unicode()) : '?');
    }
    return bytes;
}

}  // namespace tavo::ui
