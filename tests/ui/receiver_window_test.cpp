// The receiver window with the main window, offscreen: a recording decoded on the worker
// thread fills the frame table and the received log; a followed log grows the table and
// starts over when truncated; arriving lines follow the newest unless the user moved.

#include "ui/receiver_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "beacon_keyer.h"
#include "core/frame_log.h"
#include "support/sids_test_server.h"
#include "test_window.h"
#include "ui/channel_chart.h"
#include "ui/main_window.h"
#include "ui/waterfall_view.h"
#include "window_test_support.h"

namespace tavo::ui {

using testing::Find;

namespace {

const std::vector<std::string> kFrames = {"BCDTMULKCPQ", "ABCDEFGHIJK", "ZZZZZZZZZZZ"};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void AppendFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(bytes);
}

}  // namespace

class ReceiverWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void openRecordingFillsTableAndLog();
    void unreadableRecordingKeepsTheTable();
    void cancelledRecordingKeepsTheTable();
    void unwritableLogFolderStillFillsTheTable();
    void followLogGrowsAndStartsOver();
    void arrivalsFollowTheNewestUnlessMovedAway();
    void fullTableSaysSo();
    void sharesTimedFramesWhenConfIniAsks();
    void installedProgramSavesPicturesInThePicturesFolder();

  private:
    QString Status() const { return Find<QLineEdit>(*window_, QStringLiteral("Text7"))->text(); }
    QString Position() const { return Find<QLineEdit>(*window_, QStringLiteral("Text2"))->text(); }
    QScrollBar* ScrollBar() const { return Find<QScrollBar>(*window_, QStringLiteral("HScroll1")); }
    QString SlotText(int slot) const {
        const FrameRecord* record = log_->Slot(slot);
        return record ? QString::fromStdString(record->Text) : QString();
    }
    // A window whose conf.ini sends the received logs to `logPath`, with more lines.
    void OpenWindow(const QString& logPath, const QByteArray& moreSettings = {});
    // A pass of kFrames at 48 kHz, named as SatNOGS names its recordings.
    QString WritePass(double toneHz);
    void WaitForSessionEnd();

    QTemporaryDir dir_;
    std::unique_ptr<FrameLog> log_;
    std::unique_ptr<Form1> window_;
};

void ReceiverWindowTest::init() {
    QVERIFY(dir_.isValid());
    log_ = std::make_unique<FrameLog>();
}

void ReceiverWindowTest::cleanup() {
    window_.reset();
    log_.reset();
}

void ReceiverWindowTest::OpenWindow(const QString& logPath, const QByteArray& moreSettings) {
    const QString programFolder = dir_.filePath(QStringLiteral("program"));
    QDir().mkpath(programFolder);
    WriteFile(programFolder + QStringLiteral("/conf.ini"),
              "LOG_PATH=" + QFile::encodeName(logPath) + "\r\n" + moreSettings);
    window_ = std::make_unique<testing::TestWindow>(*log_, programFolder);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

QString ReceiverWindowTest::WritePass(double toneHz) {
    testing_support::KeyerSettings settings;
    settings.sampleRate = 48000;
    settings.wpm = 25.0;
    settings.toneHz = toneHz;
    settings.snrDb = 3.0;
    std::vector<std::string> lines;
    for (const std::string& frame : kFrames)
        lines.push_back(testing_support::BeaconLine(frame, false));
    const auto audio = testing_support::KeyBeacon(lines, settings);
    const QString path = dir_.filePath(QStringLiteral("satnogs_4242_2026-12-13T02-30-15.wav"));
    if (!testing_support::WriteWav(QFile::encodeName(path).toStdString(), audio.samples,
                                   settings.sampleRate))
        qFatal("cannot write the pass");
    return path;
}

void ReceiverWindowTest::WaitForSessionEnd() {
    ReceiverWindow* receiver = window_->Receiver();
    QTRY_VERIFY_WITH_TIMEOUT(!receiver->Busy(), 60000);
}

void ReceiverWindowTest::openRecordingFillsTableAndLog() {
    const QString logs = dir_.filePath(QStringLiteral("Received Logs"));
    QVERIFY(QDir().mkpath(logs));
    OpenWindow(logs);
    QCOMPARE(window_->Application().ReceivedLogFolder(), logs);  // found again after upper-casing
    const QString pass = WritePass(1234.0);
    QStringList offered;
    window_->SetOpenFileChooser([&](QWidget*, const QStringList& filters) {
        offered = filters;
        return pass;
    });
    Find<QAction>(*window_, QStringLiteral("MenuFileOpenRecording"))->trigger();
    QVERIFY(offered.value(0).contains(QStringLiteral("*.ogg")));
    ReceiverWindow* receiver = window_->Receiver();
    QVERIFY(receiver->isVisible());
    QVERIFY(receiver->Busy());
    WaitForSessionEnd();

    QCOMPARE(log_->FrameCount(), 3);
    for (int slot = 1; slot <= 3; ++slot)
        QCOMPARE(SlotText(slot), QString::fromStdString(kFrames[std::size_t(slot - 1)]));
    QCOMPARE(Position(), QStringLiteral("#3 / 3"));
    QCOMPARE(Find<QLineEdit>(*window_, QStringLiteral("Text1(0)"))->text(),
             QString::number(log_->Slot(3)->Status));
    QCOMPARE(Find<ChannelChart>(*window_, QStringLiteral("MSChart1"))->RowCount(), 3);

    // Every frame is in the session's log, stamped from the recording's name.
    const QString logPath = receiver->ReceivedLogPath();
    QVERIFY(logPath.startsWith(logs + QStringLiteral("/tavo-")));
    QVERIFY2(Status().contains(logPath), qPrintable(Status()));
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(lines[i].startsWith("2026-12-13 02:30:"), lines[i].constData());
        QVERIFY(lines[i].endsWith(" QZ0SAT " + QByteArray::fromStdString(kFrames[std::size_t(i)]) +
                                  "\r"));
    }
    // The waterfall showed the pass with its tone marked.
    QTRY_VERIFY(receiver->Waterfall()->RowsDrawn() > 0);
    QVERIFY(qAbs(receiver->Waterfall()->MarkedToneHz() - 1234.0) < 10.0);
    QVERIFY(Find<QLabel>(*receiver, QStringLiteral("ToneText"))
                ->text()
                .contains(QStringLiteral("1234 Hz")));
    QVERIFY(Find<QLabel>(*receiver, QStringLiteral("SpeedText"))
                ->text()
                .contains(QStringLiteral("25")));

    // A second decode writes a log of its own and leaves the first one as it was.
    Find<QAction>(*window_, QStringLiteral("MenuFileOpenRecording"))->trigger();
    WaitForSessionEnd();
    QVERIFY(receiver->ReceivedLogPath() != logPath);
    QCOMPARE(QDir(logs).entryList(QDir::Files).size(), 2);
    QCOMPARE(log_->FrameCount(), 3);
}

void ReceiverWindowTest::unreadableRecordingKeepsTheTable() {
    OpenWindow(dir_.filePath(QStringLiteral("logs")));
    window_->findChild<QPlainTextEdit*>(QStringLiteral("Text8"))
        ->setPlainText(QStringLiteral("QZ0SAT ABCDEFGHIJK"));
    const QString notAudio = dir_.filePath(QStringLiteral("notes.wav"));
    WriteFile(notAudio, "RIFF but no more");
    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) { return notAudio; });
    Find<QAction>(*window_, QStringLiteral("MenuFileOpenRecording"))->trigger();
    WaitForSessionEnd();
    QVERIFY2(Status().startsWith(notAudio + QStringLiteral(": ")), qPrintable(Status()));
    QCOMPARE(Find<QLabel>(*window_->Receiver(), QStringLiteral("ReceiverStatus"))->text(),
             Status());
    QCOMPARE(log_->FrameCount(), 1);
    QCOMPARE(SlotText(1), QStringLiteral("ABCDEFGHIJK"));
}

void ReceiverWindowTest::cancelledRecordingKeepsTheTable() {
    OpenWindow(dir_.filePath(QStringLiteral("logs")));
    window_->findChild<QPlainTextEdit*>(QStringLiteral("Text8"))
        ->setPlainText(QStringLiteral("QZ0SAT ABCDEFGHIJK"));
    const QString pass = WritePass(1000.0);
    ReceiverWindow* receiver = window_->Receiver();
    receiver->OpenRecording(pass);
    auto* cancel = Find<QPushButton>(*receiver, QStringLiteral("CancelButton"));
    QVERIFY(cancel->isVisible());
    // Cancelled at once: long before the first frame's end is read.
    cancel->click();
    WaitForSessionEnd();
    QVERIFY2(Status().startsWith(QStringLiteral("Cancelled: 0 frames heard")),
             qPrintable(Status()));
    QVERIFY(!cancel->isVisible());
    QCOMPARE(log_->FrameCount(), 1);
    QCOMPARE(SlotText(1), QStringLiteral("ABCDEFGHIJK"));

    // The next decode is not cancelled by the last one's request.
    receiver->OpenRecording(pass);
    WaitForSessionEnd();
    QCOMPARE(log_->FrameCount(), 3);
}

void ReceiverWindowTest::unwritableLogFolderStillFillsTheTable() {
    // conf.ini's text is upper-cased: the file stands where that folder would be made.
    const QString blocked = dir_.filePath(QStringLiteral("BLOCKED"));
    WriteFile(blocked, "a file where the log folder should be");
    OpenWindow(blocked + QStringLiteral("/logs"));
    const QString pass = WritePass(800.0);
    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) { return pass; });
    Find<QAction>(*window_, QStringLiteral("MenuFileOpenRecording"))->trigger();
    WaitForSessionEnd();
    // The log is made with the first frame; the end of the session still says why not.
    QVERIFY2(Status().contains(QStringLiteral("Cannot write the received log in")),
             qPrintable(Status()));
    QCOMPARE(log_->FrameCount(), 3);
    QVERIFY(window_->Receiver()->ReceivedLogPath().isEmpty());
}

void ReceiverWindowTest::followLogGrowsAndStartsOver() {
    OpenWindow(dir_.filePath(QStringLiteral("logs")));
    const QString path = dir_.filePath(QStringLiteral("decoder.txt"));
    WriteFile(path, "QZ0SAT BCD TMU LKC PQ\r\nQZ0SAT ABCDEFGHIJK\r\n");
    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) { return path; });
    Find<QAction>(*window_, QStringLiteral("MenuFileFollowLog"))->trigger();
    QCOMPARE(log_->FrameCount(), 2);  // what is there comes at once
    QCOMPARE(Position(), QStringLiteral("#2 / 2"));

    // Lines the decoder adds arrive within about a second; a line still being written
    // waits for its end.
    AppendFile(path, "noise\nQZ0SAT ZZZ");
    QTRY_COMPARE_WITH_TIMEOUT(log_->FrameCount(), 3, 3000);
    AppendFile(path, "ZZZZZZZZ\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(log_->FrameCount(), 4, 3000);
    QCOMPARE(SlotText(4), QStringLiteral("ZZZZZZZZZZZ"));
    QCOMPARE(Position(), QStringLiteral("#4 / 4"));

    // Truncated and written anew: the table starts over.
    WriteFile(path, "QZ0SAT ABCDEFGHIJK\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(log_->FrameCount(), 1, 3000);
    QCOMPARE(SlotText(1), QStringLiteral("ABCDEFGHIJK"));
    QVERIFY2(Status().contains(QStringLiteral("reading it from the start")), qPrintable(Status()));

    // Replaced by another file of the same name, even a longer one.
    const QString replacement = dir_.filePath(QStringLiteral("new.txt"));
    WriteFile(replacement, "QZ0SAT BCDTMULKCPQ\r\nQZ0SAT BCDTMULKCPQ\r\nQZ0SAT ZZZZZZZZZZZ\r\n");
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(replacement, path));
    QTRY_COMPARE_WITH_TIMEOUT(log_->FrameCount(), 3, 3000);
    QCOMPARE(SlotText(1), QStringLiteral("BCDTMULKCPQ"));

    window_->Receiver()->Stop();
    AppendFile(path, "QZ0SAT ABCDEFGHIJK\r\n");
    QTest::qWait(1500);
    QCOMPARE(log_->FrameCount(), 3);
    QCOMPARE(window_->Receiver()->ReceivedLogPath(), QString());  // the decoder keeps its own log
}

void ReceiverWindowTest::arrivalsFollowTheNewestUnlessMovedAway() {
    OpenWindow(dir_.filePath(QStringLiteral("logs")));
    window_->BeginArrivals();
    window_->TakeArrivedLines({"QZ0SAT BCDTMULKCPQ", "QZ0SAT ABCDEFGHIJK"});
    QCOMPARE(Position(), QStringLiteral("#2 / 2"));
    window_->TakeArrivedLines({"QZ0SAT ZZZZZZZZZZZ"});
    QCOMPARE(Position(), QStringLiteral("#3 / 3"));
    QCOMPARE(ScrollBar()->value(), 3);

    ScrollBar()->setValue(1);  // the user looks back
    const QString shown = Find<QLineEdit>(*window_, QStringLiteral("Text1(0)"))->text();
    window_->TakeArrivedLines({"QZ0SAT ABCDEFGHIJK"});
    QCOMPARE(Position(), QStringLiteral("#1 / 4"));
    QCOMPARE(Find<QLineEdit>(*window_, QStringLiteral("Text1(0)"))->text(), shown);
    QCOMPARE(Find<ChannelChart>(*window_, QStringLiteral("MSChart1"))->RowCount(), 4);

    ScrollBar()->setValue(4);  // back at the end: following again
    window_->TakeArrivedLines({"QZ0SAT BCDTMULKCPQ"});
    QCOMPARE(Position(), QStringLiteral("#5 / 5"));
}

void ReceiverWindowTest::fullTableSaysSo() {
    OpenWindow(dir_.filePath(QStringLiteral("logs")));
    window_->BeginArrivals();
    window_->TakeArrivedLines(
        std::vector<std::string>(FrameLog::kMaxLines - 1, "QZ0SAT ABCDEFGHIJK"));
    QVERIFY(!Status().contains(QStringLiteral("full")));
    window_->TakeArrivedLines({"QZ0SAT BCDTMULKCPQ", "QZ0SAT ZZZZZZZZZZZ"});
    QCOMPARE(log_->FrameCount(), FrameLog::kMaxLines);
    QCOMPARE(SlotText(FrameLog::kMaxLines), QStringLiteral("BCDTMULKCPQ"));
    QCOMPARE(Status(),
             QStringLiteral("The frame table is full at 32767 lines; further lines are not shown"));
    QCOMPARE(Position(), QStringLiteral("#32767 / 32767"));
}

void ReceiverWindowTest::sharesTimedFramesWhenConfIniAsks() {
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
    testing_support::SidsTestServer server;
    // The server is down for the first frame; the window tries again by itself.
    server.SetAnswers({testing_support::SidsTestServer::Answer::kUnavailable});
    // SUBMIT_URL keeps its letter case.
    OpenWindow(dir_.filePath(QStringLiteral("logs")),
               "SUBMIT=YES\r\nCALLSIGN=qy7klm\r\nLATITUDE=49.87\r\nLONGITUDE=8.65\r\n"
               "NORAD_ID=99123\r\nSUBMIT_URL=" +
                   QByteArray::fromStdString(server.Url()) + "Station/\r\n");
    QVERIFY(window_->Application().Sharing().has_value());
    const QString pass = WritePass(1000.0);
    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) { return pass; });
    Find<QAction>(*window_, QStringLiteral("MenuFileOpenRecording"))->trigger();
    WaitForSessionEnd();
    QTRY_COMPARE_WITH_TIMEOUT(server.Requests().size(), std::size_t(4), 10000);
    // The window says how many frames wait, and the last problem stays in sight.
    const auto* sharing = Find<QLabel>(*window_->Receiver(), QStringLiteral("SharingStatus"));
    QTRY_VERIFY2_WITH_TIMEOUT(
        sharing->text().startsWith(QStringLiteral("Sharing: no frame waiting. Last problem at ")),
        qPrintable(sharing->text()), 5000);
    QVERIFY2(sharing->text().contains(
                 QStringLiteral(": The server answered 503: maintenance; tried again after 1 s")),
             qPrintable(sharing->text()));
    const auto requests = server.Requests();
    QCOMPARE(requests[0].fields, requests[1].fields);  // the same frame again
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& fields = requests[i + 1].fields;
        QCOMPARE(QString::fromStdString(requests[i + 1].path),
                 QStringLiteral("/api/telemetry/Station/"));
        QCOMPARE(QString::fromStdString(fields.at("source")), QStringLiteral("QY7KLM"));
        QCOMPARE(QString::fromStdString(fields.at("noradID")), QStringLiteral("99123"));
        QVERIFY2(fields.at("timestamp").rfind("2026-12-13T02:30:", 0) == 0,
                 fields.at("timestamp").c_str());
        QCOMPARE(QByteArray::fromHex(QByteArray::fromStdString(fields.at("frame"))),
                 "QZ0SAT " + QByteArray::fromStdString(kFrames[i]));
    }
    qunsetenv("XDG_DATA_HOME");

    // Without a NORAD ID nothing is shared, and the status line says why.
    OpenWindow(dir_.filePath(QStringLiteral("logs")), "SUBMIT=YES\r\nCALLSIGN=QY7KLM\r\n");
    QVERIFY(!window_->Application().Sharing().has_value());
    QVERIFY2(Status().startsWith(QStringLiteral("Frames are not shared: no NORAD ID")),
             qPrintable(Status()));
}

void ReceiverWindowTest::installedProgramSavesPicturesInThePicturesFolder() {
    qputenv("HOME", QFile::encodeName(dir_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    // An installed program's folder, wherever the package put it, holds no conf.ini: the
    // picture goes to the user's pictures folder.
    const QString prefix = dir_.filePath(QStringLiteral("opt/tavo"));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
    WriteFile(prefix + QStringLiteral("/share/applications/tavo-decoder.desktop"),
              "[Desktop Entry]\n");
    testing::TestWindow installed(*log_, prefix + QStringLiteral("/bin"));
    QCOMPARE(installed.Application().ImagePath(),
             dir_.filePath(QStringLiteral("Pictures")) + QLatin1Char('/'));
    QVERIFY(QDir(dir_.filePath(QStringLiteral("Pictures"))).exists());
    // Run from any other folder, the program keeps its own folder, as always.
    testing::TestWindow built(*log_, dir_.path());
    QCOMPARE(built.Application().ImagePath(), dir_.path() + QLatin1Char('/'));
}

}  // namespace tavo::ui

QTEST_MAIN(tavo::ui::ReceiverWindowTest)
#include "receiver_window_test.moc"
