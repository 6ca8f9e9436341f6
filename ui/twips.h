#pragma once

// The window's places and sizes are kept in twips (1/1440 inch); 15 twips make one
// logical pixel at 96 dots per inch.

#include <QRect>

namespace tavo::ui {

inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) {
    return twips / kTwipsPerPixel;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

}  // namespace tavo::ui
