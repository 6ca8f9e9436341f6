// tavo-decoder: the TAVO CW telemetry decoder's window program.

#include <QApplication>
#include <QIcon>

#include "core/frame_log.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TAVO CW Telemetry Decoder"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));

    tavo::FrameLog frameLog;  // the program's one frame log, for the whole run
    tavo::ui::Form1 window(frameLog);
    window.show();
    return QApplication::exec();
}
