/*
 * Decodes a message and capitalises its first character; empty text stays empty.
 */
#include "ui/sentence.h"

namespace tavo::ui {

QString Sentence(const std::string& message) {
    QString text = QString::fromLocal8Bit(message);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

}  // namespace tavo::ui
