#pragma once

// Finding the window's controls by their names, as the tests address them.

#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QtTest>

namespace tavo::ui::testing {

template <class Control>
Control* Find(const QObject& window, const QString& name) {
    auto* control = window.findChild<Control*>(name);
    if (control == nullptr)
        qFatal("no control named %s", qPrintable(name));
    return control;
}

inline QString Indexed(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// Joins lines with the line breaks a user's paste puts into the box.
inline QString Lines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tavo::ui::testing
