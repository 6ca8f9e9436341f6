#pragma once

// The paste box holds Unicode text; the loaders read 8-bit bytes.

#include <QString>
#include <string>

namespace tavo::ui {

// Each character as its Latin-1 byte; a character Latin-1 cannot hold becomes one "?"
// (a character outside the basic plane, stored as two UTF-16 units, too).
std::string ToLatin1Bytes(const QString& text);

}  // namespace tavo::ui
