/*
 * Reads the settings once, at construction, and works out from them the folders for pictures and
 * logs and whether frames are shared. Sharing has three outcomes: not asked for, which leaves
 * sharing_ and sharingProblem_ untouched; asked for and usable, which fills sharing_; or asked for
 * with a fault in the station or the URL, which fills only sharingProblem_, with a text for the
 * user.
 */
#include "ui/decoder_application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "settings/folder_lookup.h"
#include "settings/settings_file.h"
#include "upload/sids_client.h"

namespace tavo::ui {

DecoderApplication::DecoderApplication(FrameLog& log, const QString& programFolder) : log_(log) {
    const QString folder =
        programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    // Paths pass through encodeName and decodeName because the settings code works with the file
    // system's own bytes, not with QString.
    const settings::Settings read = settings::ReadSettings(QFile::encodeName(folder).toStdString());
    imagePath_ = QFile::decodeName(read.ImagePath.c_str());
    configPath_ = QFile::decodeName(read.ConfigPath.c_str());
    screenshotButtonShown_ = read.screenshotButtonShown;
    // conf.ini arrives upper-cased; the folder is found in whatever case it has.
    // A folder that does not exist yet is made as written.
    logFolder_ = read.LogPath
                     ? QDir::cleanPath(QFile::decodeName(
                           settings::MatchFoldersIgnoringCase(*read.LogPath + "/").c_str()))
                     : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    // An installed program's folder is no place for the user's pictures.
    if (!read.ImagePathSet && IsInstalledProgramFolder(folder)) {
        // Reached only when the settings name no picture folder, so the user's own choice wins
        // even for an installed program. mkpath does nothing if the folder is already there.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QDir().mkpath(pictures);
        imagePath_ = pictures + QLatin1Char('/');
    }

    // Sharing what the receiver hears, when conf.ini asks for it.
    if (read.Station.submit.value_or(false)) {
        upload::Station station;
        station.callsign = read.Station.callsign.value_or(std::string());
        station.noradId = read.Station.noradId.value_or(std::string());
        station.latitude = read.Station.latitude;
        station.longitude = read.Station.longitude;
        const std::string url = read.Station.submitUrl.value_or(upload::kSatnogsTelemetryUrl);
        // The station is checked first and the URL only if the station passes, so with both wrong
        // the user reads about the station.
        std::string problem = station.Problem();
        if (problem.empty())
            problem = upload::ConfiguredUrlProblem(url, read.ConfigPath);
        if (problem.empty()) {
            sharing_ = upload::SubmitSettings{};
            sharing_->station = station;
            sharing_->url = url;
            sharing_->dataFolder = upload::DefaultDataFolder();
        } else {
            sharingProblem_ =
                QStringLiteral("Frames are not shared: ") + QString::fromStdString(problem);
        }
    }
}

// The name "bin" alone is not enough, since a build folder may have it too. For /usr/bin the
// desktop entry must also exist at /usr/share/applications/tavo-decoder.desktop.
bool DecoderApplication::IsInstalledProgramFolder(const QString& folder) {
    const QDir bin(folder);
    return bin.dirName() == QStringLiteral("bin") &&
           QFileInfo::exists(
               bin.filePath(QStringLiteral("../share/applications/tavo-decoder.desktop")));
}

}  // namespace tavo::ui
