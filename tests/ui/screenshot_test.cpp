// The settings file's effect on the window, and the screenshot button end to end: the
// BMP, the converter (a stand-in on PATH) or the program's own PNG without one, and the
// status line.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/frame_log.h"
#include "test_window.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace tavo::ui {

using testing::Find;

class ScreenshotTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void settingsApplyToWindow_data();
    void settingsApplyToWindow();
    void screenshot_data();
    void screenshot();
    void conversionFinishesWhenTheProgramEnds();

  private:
    // A window whose program folder holds a conf.ini with `settings`.
    Form1& OpenWindow(const QByteArray& settings);
    QString StatusLine() const {
        return Find<QLineEdit>(*window_, QStringLiteral("Text7"))->text();
    }

    QByteArray originalPath_;
    std::unique_ptr<QTemporaryDir> programFolder_;
    std::unique_ptr<FrameLog> log_;
    std::unique_ptr<Form1> window_;
};

void ScreenshotTest::initTestCase() {
    originalPath_ = qgetenv("PATH");
}

void ScreenshotTest::cleanup() {
    window_.reset();
    log_.reset();
    programFolder_.reset();
    qputenv("PATH", originalPath_);
}

Form1& ScreenshotTest::OpenWindow(const QByteArray& settings) {
    programFolder_ = std::make_unique<QTemporaryDir>();
    if (!settings.isNull()) {
        QFile conf(programFolder_->filePath(QStringLiteral("conf.ini")));
        if (!conf.open(QIODevice::WriteOnly) || conf.write(settings) != settings.size())
            qFatal("no conf.ini");
    }
    log_ = std::make_unique<FrameLog>();
    window_ = std::make_unique<testing::TestWindow>(*log_, programFolder_->path());
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        qFatal("window not shown");
    return *window_;
}

void ScreenshotTest::settingsApplyToWindow_data() {
    QTest::addColumn<QByteArray>("settings");  // null: no conf.ini at all
    QTest::addColumn<bool>("buttonShown");
    QTest::addColumn<QString>("imagePath");  // "<program>" stands for the program's folder
    QTest::newRow("no conf.ini") << QByteArray() << true << "<program>/";
    QTest::newRow("button hidden") << QByteArray("SCREENSHOT=NO\r\n") << false << "<program>/";
    QTest::newRow("hidden, then shown again")
        << QByteArray("SCREENSHOT=NO\r\nscreenshot = yes\r\n") << true << "<program>/";
    QTest::newRow("comment only") << QByteArray("#SCREENSHOT=NO\r\n") << true << "<program>/";
    QTest::newRow("folder upper-cased")
        << QByteArray("Image_Path=/srv/shots/\n") << true << "/SRV/SHOTS/";
}

void ScreenshotTest::settingsApplyToWindow() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, buttonShown);
    QFETCH(QString, imagePath);
    Form1& window = OpenWindow(settings);
    QCOMPARE(Find<QPushButton>(window, QStringLiteral("Command1"))->isVisible(), buttonShown);
    QCOMPARE(window.Application().ImagePath(),
             imagePath.replace(QStringLiteral("<program>"), programFolder_->path()));
    QCOMPARE(window.Application().ConfigPath(),
             programFolder_->filePath(QStringLiteral("conf.ini")));
}

void ScreenshotTest::screenshot_data() {
    QTest::addColumn<QString>("folder");  // the screenshot folder, inside a scratch folder
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("converter");    // fixture folder put on PATH; empty: none
    QTest::addColumn<QString>("finalStatus");  // "<bmp>", "<png>", "<scratch>" stand for paths
    QTest::addColumn<bool>("pngMade");
    QTest::addColumn<bool>("bmpLeft");
    QTest::addColumn<bool>("messageShown");

    QTest::newRow("converted") << "shots" << true << "converter"
                               << "<png> converted and saved" << true << false << false;
    QTest::newRow("folder with a space") << "station shots" << true << "converter"
                                         << "<png> converted and saved" << true << false << false;
    QTest::newRow("folder named bmp keeps its name")
        << "bmp" << true << "converter"
        << "<png> converted and saved" << true << false << false;
    QTest::newRow("converter fails")
        << "shots" << true << "failing-converter"
        << "<png> conversion failed (exit status 3)" << false << true << false;
    // Without the converter the program makes the same PNG itself.
    QTest::newRow("no converter")
        << "shots" << true << ""
        << "<png> converted and saved by the program itself (nconvert was not found)" << true
        << false << false;
    // A folder that is not there stays as conf.ini spells it, in capitals.
    QTest::newRow("folder missing")
        << "gone" << false << ""
        << "Cannot save the screenshot <scratch>/GONE/tavo_27032014.bmp: No such file or directory"
        << false << false << false;
}

void ScreenshotTest::screenshot() {
    QFETCH(QString, folder);
    QFETCH(bool, folderExists);
    QFETCH(QString, converter);
    QFETCH(QString, finalStatus);
    QFETCH(bool, pngMade);
    QFETCH(bool, bmpLeft);
    QFETCH(bool, messageShown);

    QTemporaryDir scratch;
    const QString shots = scratch.filePath(folder);
    if (folderExists)
        QVERIFY(QDir().mkpath(shots));
    QByteArray path = "/usr/bin:/bin";
    if (!converter.isEmpty())
        path = QByteArray(TAVO_FIXTURES_DIR "/") + converter.toUtf8() + ":" + path;
    qputenv("PATH", path);

    // conf.ini is upper-cased as a whole: the folder must be found all the same.
    Form1& window = OpenWindow("IMAGE_PATH=" + QFile::encodeName(shots) + "/\r\n");
    QVERIFY(window.Application().ImagePath() != shots + QLatin1Char('/'));
    window.SetDateSource([] { return QDate(2014, 3, 27); });
    QStringList messages;
    window.SetMessageBoxShower([&](QWidget*, const QString& text, const QString& title) {
        messages << title + QStringLiteral(": ") + text;
    });

    const QString bmp = shots + QStringLiteral("/tavo_27032014.bmp");
    const QString png = shots + QStringLiteral("/tavo_27032014.png");
    QTest::mouseClick(Find<QPushButton>(window, QStringLiteral("Command1")), Qt::LeftButton);
    // The BMP is announced at once; the converter's result comes when it has finished.
    if (folderExists)
        QCOMPARE(StatusLine(), bmp + QStringLiteral(" saved"));

    const QString expected = QString(finalStatus)
                                 .replace(QStringLiteral("<bmp>"), bmp)
                                 .replace(QStringLiteral("<png>"), png)
                                 .replace(QStringLiteral("<scratch>"), scratch.path());
    QTRY_COMPARE_WITH_TIMEOUT(StatusLine(), expected, 20000);
    QCOMPARE(QFile::exists(png), pngMade);
    QCOMPARE(QFile::exists(bmp), bmpLeft);
    QCOMPARE(messages, messageShown ? QStringList{QStringLiteral("Error: nconvert.exe not found")}
                                    : QStringList{});
    if (pngMade) {
        const QImage picture(png);
        QCOMPARE(picture.size(), QSize(718, 445));
        // The window's background is the converter's transparent colour, 240, 240, 240.
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
        QVERIFY(picture.pixelColor(picture.width() / 2, 300).alpha() > 0);  // the chart
    }
    if (bmpLeft) {
        const QImage picture(bmp, "BMP");
        QCOMPARE(picture.size(), QSize(718, 570));
        // Between the paste box and the panels: the window's background, system colour 15.
        QCOMPARE(picture.pixelColor(1, 95), QColor(240, 240, 240));
    }
}

void ScreenshotTest::conversionFinishesWhenTheProgramEnds() {
    QTemporaryDir shots;
    qputenv("PATH", QByteArray(TAVO_FIXTURES_DIR "/converter:/usr/bin:/bin"));
    Form1& window = OpenWindow("IMAGE_PATH=" + QFile::encodeName(shots.path()) + "/\r\n");
    window.SetDateSource([] { return QDate(2014, 3, 27); });
    QTest::mouseClick(Find<QPushButton>(window, QStringLiteral("Command1")), Qt::LeftButton);
    window_.reset();  // the program ends while the converter runs
    QVERIFY(QFile::exists(shots.filePath(QStringLiteral("tavo_27032014.png"))));
}

}  // namespace tavo::ui

QTEST_MAIN(tavo::ui::ScreenshotTest)
#include "screenshot_test.moc"
