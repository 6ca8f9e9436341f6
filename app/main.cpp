// tavo-decoder: the TAVO CW telemetry decoder's window program. A file named on the
// command line (a file manager's "open with") is opened at start.

#include <QApplication>
#include <QIcon>

#include "core/frame_log.h"
#include "ui/decoder_application.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TAVO CW Telemetry Decoder"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));

    tavo::FrameLog frameLog;  // the program's one frame log, for the whole run
    tavo::ui::DecoderApplication decoder(frameLog);
    tavo::ui::Form1 window(decoder);
    window.show();
    if (const QStringList arguments = QApplication::arguments(); arguments.size() > 1)
        window.OpenNamedFile(arguments.at(1));
    return QApplication::exec();
}
