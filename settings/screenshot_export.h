#pragma once

// Saving a picture of the main window as a dated BMP and having the outside converter
// "nconvert" turn it into a cropped PNG.

#include <QDate>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace tavo::settings {

// `imagePath` + "tavo_" + DDMMYYYY + ".bmp", joined without separators.
QString ScreenshotFileName(const QString& imagePath, const QDate& date);

// The name of the PNG the converter writes: the ".bmp" ending becomes ".png" (only the
// ending: a folder named "bmp" stays).
QString ConvertedFileName(const QString& bmpFileName);

// The converter's arguments, the BMP's name last and whole.
QStringList ConverterArguments(const QString& bmpFileName);

// Writes `image` as a Windows BMP. Returns an empty text, or why it could not be written.
QString SaveBmp(const QImage& image, const QString& fileName);

class ScreenshotExport : public QObject {
    Q_OBJECT

  public:
    explicit ScreenshotExport(QObject* parent = nullptr);
    // Lets a conversion still running finish (for a few seconds at most), so a screenshot
    // taken just before the program ends still becomes its PNG.
    ~ScreenshotExport() override;

    // Saves `image` under ScreenshotFileName(imagePath, date) and starts the converter
    // on it without waiting. Progress arrives as statusChanged texts; a converter that
    // cannot be started as converterMissing.
    void Save(const QImage& image, const QString& imagePath, const QDate& date);

  signals:
    void statusChanged(const QString& text);
    void converterMissing();

  private:
    void StartConverter(const QString& bmpFileName);
};

}  // namespace tavo::settings
