#pragma once

// Messages from the libraries as the windows show them.

#include <QString>
#include <string>

namespace tavo::ui {

// `message` (8-bit text in the local encoding, as file names are) with its first letter
// upper-cased: the status lines speak in sentences.
QString Sentence(const std::string& message);

}  // namespace tavo::ui
