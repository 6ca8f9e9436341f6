#pragma once

// The windows' fonts, with faces that stand in where the platform lacks the original ones.

#include <QFont>

namespace tavo::ui {

// "MS Sans Serif", or a sans-serif face of the same size.
QFont DialogFont(qreal points = 8.25, bool bold = false);

// "Courier New" 9 pt, or a monospaced face of the same size.
QFont PasteBoxFont();

}  // namespace tavo::ui
