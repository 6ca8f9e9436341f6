/*
 * Composes the status text from the process environment, read afresh on each call, so nothing is
 * cached and no server is contacted.
 */
#include "ui/input_device_advice.h"

#include <QDir>
#include <QProcessEnvironment>

namespace tavo::ui {

QString SoundServerName() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString where = environment.value(QStringLiteral("PULSE_SERVER"));
    // An empty PULSE_SERVER counts as unset. With XDG_RUNTIME_DIR=/run/user/1000 the name becomes
    // /run/user/1000/pulse/native; the path is not checked to exist.
    if (where.isEmpty()) {
        const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!runtime.isEmpty())
            where = QDir(runtime).filePath(QStringLiteral("pulse/native"));
    }
    return where.isEmpty() ? QStringLiteral("the PulseAudio sound server")
                           : QStringLiteral("the PulseAudio sound server at %1").arg(where);
}

QString NoInputDeviceAdvice() {
    return QStringLiteral(
               "No input device: %1 offers none. Plug in a sound card, or offer another "
               "program's output as an input with "
               "pactl load-module module-remap-source master=SINK.monitor")
        .arg(SoundServerName());
}

}  // namespace tavo::ui
