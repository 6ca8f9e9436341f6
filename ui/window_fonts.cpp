#include "ui/window_fonts.h"

#include <QStringList>

namespace tavo::ui {

QFont DialogFont(qreal points, bool bold) {
    QFont font;
    // Arial and its metric twin Liberation Sans are as narrow as MS Sans Serif, so the
    // panel texts fit their labels.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont PasteBoxFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(9);
    return font;
}

}  // namespace tavo::ui
