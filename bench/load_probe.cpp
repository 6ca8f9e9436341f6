// Loads one file the way the window program does (or the core alone) and prints the
// time it took and the process's peak memory. Used by stress_hostile.sh.
// usage: load_probe --window|--core FILE

#include <sys/resource.h>

#include <QApplication>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/frame_log.h"
#include "ui/decoder_application.h"
#include "ui/main_window.h"

namespace {

// The highest resident size so far, which Linux gives in KiB; it never falls, so a window run
// includes Qt's own memory.
long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "--window") != 0 && std::strcmp(argv[1], "--core") != 0)) {
        std::fprintf(stderr, "usage: load_probe --window|--core FILE\n");
        return 2;
    }
    const bool window = std::strcmp(argv[1], "--window") == 0;
    tavo::FrameLog log;
    // The clock starts before Qt does and is read after the window is gone, so a window run also
    // counts start-up and shutdown.
    const auto start = std::chrono::steady_clock::now();
    QString status;
    if (window) {
        // Must be set before the QApplication, which picks its platform plugin as it is built.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // A count of one hides the probe's own options from Qt. QApplication keeps a reference to
        // it, so it must outlive app.
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        tavo::ui::DecoderApplication decoder(log);
        tavo::ui::Form1 form(decoder);
        form.show();
        // Takes the place of a file dialog, which would wait for a user.
        form.SetOpenFileChooser(
            [&](QWidget*, const QStringList&) { return QString::fromLocal8Bit(argv[2]); });
        form.OpenLogFromDialog();
        status = form.findChild<QLineEdit*>(QStringLiteral("Text7"))->text();
    } else {
        status = QString::fromStdString(log.LoadLogFile(argv[2]).Message());
    }
    const auto elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-7s %8.3f s  peak %7ld KiB  lines %6d  %s\n", window ? "window" : "core", elapsed,
                PeakMemoryKiB(), log.FrameCount(), qPrintable(status));
    return 0;
}
