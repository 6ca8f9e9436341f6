#pragma once

// A main window together with the application object it shows, as the program makes
// them: conf.ini is read from `programFolder` (by default the test program's folder).

#include <QString>

#include "core/frame_log.h"
#include "ui/decoder_application.h"
#include "ui/main_window.h"

namespace tavo::ui::testing {

struct ApplicationHolder {
    ApplicationHolder(FrameLog& log, const QString& programFolder)
        : application(log, programFolder) {}
    DecoderApplication application;
};

// The holder comes first, so the application exists before the window is made.
class TestWindow : private ApplicationHolder, public Form1 {
  public:
    explicit TestWindow(FrameLog& log, const QString& programFolder = QString())
        : ApplicationHolder(log, programFolder), Form1(application) {}
};

}  // namespace tavo::ui::testing
