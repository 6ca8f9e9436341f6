#include "ui/value_text.h"

#include <cmath>

namespace tavo::ui {

QString TwoDecimalText(double value, const QLocale& locale) {
    // Formatted in the C locale, so the sign is always "-" and no group separators
    // appear; only the decimal separator follows the user's settings.
    QString text = QString::number(value, 'f', 2);
    const QString separator = locale.decimalPoint();
    if (separator != QLatin1String("."))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

QString RoundedDownText(double value) {
    return QString::number(static_cast<qlonglong>(std::floor(value)));
}

QString PositionText(int position, int count) {
    return QStringLiteral("#%1 / %2").arg(position).arg(count);
}

}  // namespace tavo::ui
