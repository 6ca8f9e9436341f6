#pragma once

// What the window program holds for its whole run, apart from any window: the frame log,
// conf.ini as read at start, the folder the receiver's logs go to and the sharing of
// frames. The windows are given it and show what it holds.

#include <QString>
#include <optional>

#include "core/frame_log.h"
#include "upload/frame_submitter.h"

namespace tavo::ui {

class DecoderApplication {
  public:
    // `log` is the program's frame log and outlives this object. conf.ini is looked for
    // in `programFolder`, by default the folder of the running program, then in the
    // user's configuration folder.
    explicit DecoderApplication(FrameLog& log, const QString& programFolder = QString());

    FrameLog& Log() { return log_; }

    // The screenshot folder prefix and the settings file's full name.
    const QString& ImagePath() const { return imagePath_; }
    const QString& ConfigPath() const { return configPath_; }
    // conf.ini's SCREENSHOT: shown or hidden; empty when it does not say.
    std::optional<bool> ScreenshotButtonShown() const { return screenshotButtonShown_; }

    // The folder the receiver's logs go to: conf.ini's LOG_PATH or the documents folder.
    const QString& ReceivedLogFolder() const { return logFolder_; }

    // Frames the receiver takes are shared when conf.ini says SUBMIT=YES with a complete
    // station; SharingProblem() says why not when the station or SUBMIT_URL is not usable.
    const std::optional<upload::SubmitSettings>& Sharing() const { return sharing_; }
    const QString& SharingProblem() const { return sharingProblem_; }

    // Whether `folder` holds an installed program: a "bin" folder beside the "share"
    // folder where the package puts the program's desktop entry. Found from where the
    // program runs, so a package is right whatever prefix it was configured with.
    static bool IsInstalledProgramFolder(const QString& folder);

  private:
    FrameLog& log_;
    QString imagePath_;
    QString configPath_;
    std::optional<bool> screenshotButtonShown_;
    QString logFolder_;
    std::optional<upload::SubmitSettings> sharing_;
    QString sharingProblem_;
};

}  // namespace tavo::ui
