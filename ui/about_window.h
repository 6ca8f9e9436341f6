#pragma once

// The about window: the program's name, its author's call sign, version, notice and
// addresses, and a picture of the satellite. Not modal; at most one is open.

#include <QWidget>

namespace tavo::ui {

// "Version 1.1    (27 March 2014)"
QString VersionText();

class Info : public QWidget {
    Q_OBJECT

  public:
    explicit Info(QWidget* parent = nullptr);
};

}  // namespace tavo::ui
