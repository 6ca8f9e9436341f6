/*
 * Builds the whole about window in one constructor: white background, text labels, a framed
 * version line and a picture, each put at a fixed place given in twips. There is no layout
 * manager, so nothing moves if the window is resized. The widgets are children of the window or of
 * its frame, and Qt deletes them with it. Placing the window on the screen comes last, because it
 * needs the final size.
 */
#include "ui/about_window.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include "ui/twips.h"
#include "ui/window_fonts.h"

namespace tavo::ui {

namespace {

constexpr QColor kWhite(0xFF, 0xFF, 0xFF);
constexpr QColor kDarkGreen(0x00, 0x40, 0x00);
constexpr QColor kBlack(0x00, 0x00, 0x00);
constexpr QColor kLinkBlue(0x00, 0x00, 0xFF);

// The label belongs to `parent`, and `geometry` counts from that parent's corner. A label paints
// no background of its own, so the white in its palette shows only because auto fill is switched
// on. Both colours are set here so that a dark desktop theme can't make the text unreadable.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                 const QFont& font = DialogFont(), const QColor& colour = kBlack) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, kWhite);
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Takes the font by value, so the caller's font stays as it was.
QFont Underlined(QFont font) {
    font.setUnderline(true);
    return font;
}

}  // namespace

QString VersionText() {
    return QStringLiteral("Version ") + QStringLiteral("1.1") + QStringLiteral("    (") +
           QStringLiteral("27 March 2014") + QStringLiteral(")");
}

Info::Info(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    setFont(DialogFont());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kWhite);
    setPalette(palette);
    resize(Px(5130), Px(2775));

    AddLabel(this, "Label1", QStringLiteral("TAVO CW Telemetry Decoder"),
             TwipsRect(240, 0, 5295, 375), DialogFont(13.5, true), kDarkGreen);
    AddLabel(this, "Label3", QStringLiteral("by the TAVO CW decoder project"),
             TwipsRect(240, 600, 3255, 255));
    AddLabel(this, "Label8", QStringLiteral("QY7KLM"), TwipsRect(240, 960, 735, 255),
             DialogFont(8.25, true));

    // The version label is a child of this frame and is placed from the frame's corner: its 120,
    // 240 comes to 360, 1560 twips in the window. Moving the frame moves the label too.
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(TwipsRect(240, 1320, 3135, 615));
    frame->setAutoFillBackground(true);
    frame->setPalette(palette);
    // The load event sets the version text.
    QLabel* version = AddLabel(frame, "Label2", VersionText(), TwipsRect(120, 240, 2895, 255));
    version->setAlignment(Qt::AlignCenter);

    // The pixmap is drawn at its own size, not scaled to this rectangle; what goes beyond it is
    // cut off.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(TwipsRect(3480, 840, 1500, 1200));
    picture->setPixmap(QPixmap(QStringLiteral(":/assets/satellite.png")));

    AddLabel(this, "Label6", QStringLiteral("Homepage:"), TwipsRect(240, 2040, 855, 255));
    AddLabel(this, "Label4", QStringLiteral("tavo.example.org"), TwipsRect(1200, 2040, 1815, 255),
             Underlined(DialogFont()), kLinkBlue);
    AddLabel(this, "Label7", QStringLiteral("e-mail:"), TwipsRect(240, 2400, 615, 255));
    AddLabel(this, "Label5", QStringLiteral("tavo@example.org"), TwipsRect(1200, 2400, 1815, 255),
             Underlined(DialogFont()), kLinkBlue);

    // size() is what resize() set above. The available geometry leaves out panels and task bars,
    // so the window is centred in the space that is free.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));
}

}  // namespace tavo::ui
