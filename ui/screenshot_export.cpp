/*
 * Saves a picture as a BMP and gets a cropped PNG from it, either through an outside process or
 * with Qt's own image code. Save writes the BMP, reports it and hands the name and picture to
 * StartConverter, which returns without waiting. The process's signals, or a queued call when no
 * program is found, bring the result later through the event loop. ConvertHere is the common
 * fallback for a program that is absent and one that fails to start. The running processes are
 * kept as QObject children, which is how the destructor finds them.
 */
#include "ui/screenshot_export.h"

#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

#include "settings/folder_lookup.h"

namespace tavo::ui {

namespace {

const QString kConverter = QStringLiteral("nconvert");
// Applies to each running converter in turn, so two of them can hold up the destructor for 20
// seconds.
constexpr int kConverterGraceMs = 10000;

}  // namespace

QString ScreenshotFileName(const QString& imagePath, const QDate& date) {
    return imagePath + QStringLiteral("tavo_") + date.toString(QStringLiteral("ddMMyyyy")) +
           QStringLiteral(".bmp");
}

QString ConvertedFileName(const QString& bmpFileName) {
    QString png = bmpFileName;
    // The match is case-sensitive, and a name without this ending comes back unchanged. Only the
    // last three letters are replaced, so the dot stays: "a.bmp" gives "a.png".
    if (png.endsWith(QStringLiteral(".bmp")))
        png.replace(png.size() - 3, 3, QStringLiteral("png"));
    return png;
}

// The crop, the colour 240 and the 256 colours are repeated in ConvertedPicture; change both
// together, or the PNG will depend on whether the converter is installed.
QStringList ConverterArguments(const QString& bmpFileName) {
    return {QStringLiteral("-out"),         QStringLiteral("png"),
            QStringLiteral("-transpcolor"), QStringLiteral("240"),
            QStringLiteral("240"),          QStringLiteral("240"),
            QStringLiteral("-colors"),      QStringLiteral("256"),
            QStringLiteral("-crop"),        QStringLiteral("1"),
            QStringLiteral("95"),           QStringLiteral("718"),
            QStringLiteral("445"),          QStringLiteral("-quiet"),
            QStringLiteral("-D"),           bmpFileName};
}

QString SaveBmp(const QImage& image, const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        // The reason is read before close and remove, which can reset the file's error. A device
        // error such as a full disk comes before the writer's more general text.
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.close();
        file.remove();  // a half-written BMP is no screenshot
        return reason;
    }
    // Written bytes may still sit in QFile's buffer; flushing brings a write error out here
    // instead of losing it.
    if (!file.flush())
        return file.errorString();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return {};
}

QImage ConvertedPicture(const QImage& clientArea) {
    constexpr QRgb kTransparent = qRgb(240, 240, 240);
    // The copy is 718 x 445 even when the source is smaller. ARGB32 gives each pixel an alpha and
    // the 32-bit layout that the QRgb cast below relies on.
    QImage picture = clientArea.copy(QRect(1, 95, 718, 445)).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // The mask leaves alpha out, so the comparison is on colour alone: 0xFFF0F0F0 matches,
            // 0xFFF0F0F1 does not.
            if ((line[x] & 0x00FFFFFF) == (kTransparent & 0x00FFFFFF))
                line[x] = qRgba(240, 240, 240, 0);
        }
    }
    // ThresholdDither picks the nearest palette colour without spreading errors, so flat areas
    // stay free of speckles.
    return picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

ScreenshotExport::ScreenshotExport(QObject* parent) : QObject(parent) {}

ScreenshotExport::~ScreenshotExport() {
    for (QProcess* converter : findChildren<QProcess*>()) {
        // Waiting can emit the process's signals; cutting them off first keeps the handlers from
        // running on an object that is being destroyed.
        converter->disconnect(this);
        if (converter->state() != QProcess::NotRunning)
            converter->waitForFinished(kConverterGraceMs);
    }
}

void ScreenshotExport::Save(const QImage& image, const QString& imagePath, const QDate& date) {
    // The folder named in conf.ini arrives in capitals; find it as it is really spelled.
    const QString fileName =
        QFile::decodeName(settings::MatchFoldersIgnoringCase(
                              QFile::encodeName(ScreenshotFileName(imagePath, date)).toStdString())
                              .c_str());
    if (const QString error = SaveBmp(image, fileName); !error.isEmpty()) {
        emit statusChanged(
            QStringLiteral("Cannot save the screenshot %1: %2").arg(fileName, error));
        return;
    }
    emit statusChanged(fileName + QStringLiteral(" saved"));
    StartConverter(fileName, image);
}

void ScreenshotExport::ConvertHere(const QString& bmpFileName, const QImage& image) {
    const QString png = ConvertedFileName(bmpFileName);
    QImageWriter writer(png, "png");
    if (!writer.write(ConvertedPicture(image))) {
        emit converterMissing();
        emit statusChanged(QStringLiteral("%1 saved; no PNG made: nconvert was not found and %2 "
                                          "could not be written (%3)")
                               .arg(bmpFileName, png, writer.errorString()));
        return;
    }
    // Reached only once the PNG is written; after a failure the BMP stays as the only copy.
    QFile::remove(bmpFileName);  // as the converter's -D does
    emit statusChanged(png + QStringLiteral(" converted and saved by the program itself "
                                            "(nconvert was not found)"));
}

void ScreenshotExport::StartConverter(const QString& bmpFileName, const QImage& image) {
    const QString program = QStandardPaths::findExecutable(kConverter);
    if (program.isEmpty()) {
        // After the click's " saved", as a converter's result would come.
        QMetaObject::invokeMethod(
            this, [this, bmpFileName, image] { ConvertHere(bmpFileName, image); },
            Qt::QueuedConnection);
        return;
    }
    // The file name goes to the converter as one argument, never through a shell, so a
    // folder with spaces or shell characters in its name reaches it whole.
    auto* converter = new QProcess(this);
    converter->setProgram(program);
    converter->setArguments(ConverterArguments(bmpFileName));
    converter->setProcessChannelMode(QProcess::ForwardedChannels);
    const QString png = ConvertedFileName(bmpFileName);
    // Connected before start so that a failed start is not missed. No finished signal follows
    // FailedToStart, so this handler must release the process itself; a crash also emits finished
    // and is left to that handler.
    connect(converter, &QProcess::errorOccurred, this,
            [this, converter, bmpFileName, image](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart) {
                    converter->deleteLater();
                    ConvertHere(bmpFileName, image);
                }
            });
    connect(
        converter, &QProcess::finished, this,
        [this, converter, png](int exitCode, QProcess::ExitStatus exitStatus) {
            // Deletion is deferred because the process is still emitting this signal.
            converter->deleteLater();
            if (exitStatus == QProcess::NormalExit && exitCode == 0) {
                emit statusChanged(png + QStringLiteral(" converted and saved"));
            } else if (exitStatus == QProcess::NormalExit) {
                emit statusChanged(
                    QStringLiteral("%1 conversion failed (exit status %2)").arg(png).arg(exitCode));
            } else {
                emit statusChanged(png +
                                   QStringLiteral(" conversion failed (the converter crashed)"));
            }
        });
    converter->start();
}

}  // namespace tavo::ui
