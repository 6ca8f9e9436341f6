#pragma once

// Saving a picture of the main window as a dated BMP and having the outside converter
// "nconvert" turn it into a cropped PNG. Where the converter is not installed (no Linux
// package has it), the program makes the same PNG itself.

#include <QDate>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace tavo::ui {

// `imagePath` + "tavo_" + DDMMYYYY + ".bmp", joined without separators.
QString ScreenshotFileName(const QString& imagePath, const QDate& date);

// The name of the PNG the converter writes: the ".bmp" ending becomes ".png" (only the
// ending: a folder named "bmp" stays).
QString ConvertedFileName(const QString& bmpFileName);

// The converter's arguments, the BMP's name last and whole.
QStringList ConverterArguments(const QString& bmpFileName);

// Writes `image` as a Windows BMP. Returns an empty text, or why it could not be written.
QString SaveBmp(const QImage& image, const QString& fileName);

// What the converter's command line makes of a picture of the client area: the rectangle
// at (1, 95), 718 x 445 pixels, with red = green = blue = 240 (the window's background)
// transparent, in a palette of at most 256 colours.
QImage ConvertedPicture(const QImage& clientArea);

class ScreenshotExport : public QObject {
    Q_OBJECT

  public:
    explicit ScreenshotExport(QObject* parent = nullptr);
    // Lets a conversion still running finish (for a few seconds at most), so a screenshot
    // taken just before the program ends still becomes its PNG.
    ~ScreenshotExport() override;

    // Saves `image` under ScreenshotFileName(imagePath, date) and starts the converter
    // on it without waiting. Without a converter the PNG is made here and the BMP
    // removed, as the converter would. Progress arrives as statusChanged texts; a
    // converter that cannot be started while no PNG could be made either, as
    // converterMissing.
    void Save(const QImage& image, const QString& imagePath, const QDate& date);

  signals:
    void statusChanged(const QString& text);
    void converterMissing();

  private:
    void StartConverter(const QString& bmpFileName, const QImage& image);
    void ConvertHere(const QString& bmpFileName, const QImage& image);
};

}  // namespace tavo::ui
