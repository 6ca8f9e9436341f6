#pragma once

// Numbers as the frame view writes them.

#include <QLocale>
#include <QString>

namespace tavo::ui {

// "0.00": at least one digit before the separator, exactly two after it, no group
// separators, "-" for negative values; the separator is the locale's.
QString TwoDecimalText(double value, const QLocale& locale = QLocale());

// Rounded down (towards minus infinity) to a whole number: 10.36 gives "10",
// -176.12 gives "-177".
QString RoundedDownText(double value);

// The position text beside the scroll bar: "#3 / 17".
QString PositionText(int position, int count);

}  // namespace tavo::ui
