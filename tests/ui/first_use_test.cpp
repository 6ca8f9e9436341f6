// What a new station meets in its first hour, offscreen: the receiver's own logs opened in
// the window and followed, an example log in a folder the user may not write, the
// keyboard ways into the menus, and each message that tells what went wrong and what to do.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "beacon_keyer.h"
#include "core/frame_log.h"
#include "core/received_log.h"
#include "test_window.h"
#include "ui/input_device_advice.h"
#include "ui/receiver_window.h"
#include "window_test_support.h"

namespace tavo::ui {

using testing::Find;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    // A failing QVERIFY returns from this helper alone: the failure is recorded, but the calling
    // test goes on. The macro's plain return is also why the function has to be void.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs `step` as a user who may not write where root may: the tests run as root in CI,
// and root writes into any folder.
template <class Step>
void AsOrdinaryUser(Step step) {
    const bool root = ::geteuid() == 0;
    // Only the effective user changes. The real user stays root, which is what permits the way
    // back below. When the tests do not run as root, the step runs unchanged.
    if (root && ::seteuid(65534) != 0)
        qFatal("cannot leave root");
    step();
    // Going on as the wrong user would spoil the tests that follow, so a failed switch ends the
    // whole program.
    if (root && ::seteuid(0) != 0)
        qFatal("cannot return to root");
}

}  // namespace

// One object serves the whole run, so dir_ and the files in it last across the tests, while init()
// and cleanup() renew the log and the window for each test and each row of messages().
class FirstUseTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void receiversOwnLogOpensWithItsTimes();
    void receiversOwnLogFollowed();
    void logInAFolderTheUserMayNotWrite();
    void keyboardReachesTheMenus();
    void messages_data();
    void messages();

  private:
    QString Status() const { return Find<QLineEdit>(*window_, QStringLiteral("Text7"))->text(); }
    QString Position() const { return Find<QLineEdit>(*window_, QStringLiteral("Text2"))->text(); }
    // A log the receiver writes, heard at 2026-12-13 02:30:15 UTC and a minute later.
    QString WriteReceivedLog(const QString& folder);

    QTemporaryDir dir_;
    std::unique_ptr<FrameLog> log_;
    std::unique_ptr<Form1> window_;
};

void FirstUseTest::init() {
    QVERIFY(dir_.isValid());
    const QString programFolder = dir_.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programFolder));
    // Written before the window is made, since the window gets this folder as its program folder.
    // LOG_PATH then keeps the received logs inside dir_ and out of the user's own folders.
    WriteFile(programFolder + QStringLiteral("/conf.ini"),
              "LOG_PATH=" + QFile::encodeName(dir_.filePath(QStringLiteral("logs"))) + "\r\n");
    log_ = std::make_unique<FrameLog>();
    window_ = std::make_unique<testing::TestWindow>(*log_, programFolder);
    window_->show();
    // The keyboard test sends keys to this window, so it has to be on screen before a test starts.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void FirstUseTest::cleanup() {
    // The window goes first, as it was built on the log.
    window_.reset();
    log_.reset();
}

QString FirstUseTest::WriteReceivedLog(const QString& folder) {
    std::string error;
    // Milliseconds since 1970 in UTC: 20,800 days make 1,797,120,000 s, which is 2026-12-13 00:00,
    // and the remaining 9,015 s make 02:30:15.
    const std::int64_t heardMs = 1'797'129'015'000;
    // ReceivedLog itself writes the file, so the tests that open it read the receiver's real
    // format and not an imitation. The second line is 60,000 ms later, hence 02:31:15 in the
    // tooltips.
    auto log = ReceivedLog::Create(QFile::encodeName(folder).toStdString(), heardMs, error);
    if (!log || !log->Append(heardMs, "QZ0SAT BCDTMULKCPQ", error) ||
        !log->Append(heardMs + 60'000, "QZ0SAT ABCDEFGHIJK", error)) {
        qFatal("cannot write the received log: %s", error.c_str());
    }
    return QFile::decodeName(log->Path().c_str());
}

void FirstUseTest::receiversOwnLogOpensWithItsTimes() {
    const QString path = WriteReceivedLog(dir_.filePath(QStringLiteral("heard")));
    // Takes the place of the file dialog, which would wait for a user. It holds `path` by
    // reference, so it may be called only while this test function runs.
    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) { return path; });
    Find<QAction>(*window_, QStringLiteral("MenuFileOpen"))->trigger();
    QCOMPARE(Status(), path);
    QCOMPARE(Position(), QStringLiteral("#1 / 2"));
    // Slots count from 1. The text is the bare frame: the time and the call sign in front of it
    // are gone.
    QCOMPARE(QString::fromStdString(log_->Slot(1)->Text), QStringLiteral("BCDTMULKCPQ"));
    QCOMPARE(QString::fromStdString(log_->Slot(2)->Text), QStringLiteral("ABCDEFGHIJK"));
    QCOMPARE(Find<QLineEdit>(*window_, QStringLiteral("Text1(0)"))->text(), QStringLiteral("291"));
    auto* position = Find<QLineEdit>(*window_, QStringLiteral("Text2"));
    QCOMPARE(position->toolTip(), QStringLiteral("Heard 2026-12-13 02:30:15 UTC"));
    // Moving to the second frame has to renew the tooltip too, or it would go on showing the first
    // frame's time.
    Find<QScrollBar>(*window_, QStringLiteral("HScroll1"))->setValue(2);
    QCOMPARE(position->toolTip(), QStringLiteral("Heard 2026-12-13 02:31:15 UTC"));
}

void FirstUseTest::receiversOwnLogFollowed() {
    const QString path = WriteReceivedLog(dir_.filePath(QStringLiteral("heard")));
    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) { return path; });
    Find<QAction>(*window_, QStringLiteral("MenuFileFollowLog"))->trigger();
    // No waiting here: the lines already in the log must be taken in before the trigger returns.
    QCOMPARE(log_->FrameCount(), 2);
    QCOMPARE(QString::fromStdString(log_->Slot(1)->Text), QStringLiteral("BCDTMULKCPQ"));
    QCOMPARE(QString::fromStdString(log_->Slot(2)->Text), QStringLiteral("ABCDEFGHIJK"));
    // Following shows the newest frame, while opening the same log shows the first, "#1 / 2".
    QCOMPARE(Position(), QStringLiteral("#2 / 2"));
    // Ends the following before cleanup() destroys the window.
    window_->Receiver()->Stop();
}

void FirstUseTest::logInAFolderTheUserMayNotWrite() {
    // The shipped example lies in a folder only root may write.
    QVERIFY(::chmod(QFile::encodeName(dir_.path()).constData(), 0755) == 0);
    const QString examples = dir_.filePath(QStringLiteral("examples"));
    QVERIFY(QDir().mkpath(examples));
    const QString path = examples + QStringLiteral("/beacon-sample.txt");
    // Written while the folder still takes new files. The first line has its frame split by spaces
    // and must still count, which gives the two frames expected below.
    WriteFile(path, "QZ0SAT BCD TMU LKC PQ\r\nQZ0SAT ABCDEFGHIJK\r\n");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    // Read and enter, but no writing: opening the log works, creating a file beside it does not.
    // Root would get past this, hence AsOrdinaryUser() around the opening.
    QVERIFY(::chmod(QFile::encodeName(examples).constData(), 0555) == 0);

    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) { return path; });
    AsOrdinaryUser([&] { Find<QAction>(*window_, QStringLiteral("MenuFileOpen"))->trigger(); });
    QCOMPARE(Status(), path);  // the path alone: no word about the info file
    QCOMPARE(log_->FrameCount(), 2);
    QVERIFY(!QFile::exists(examples + QStringLiteral("/beacon-sample.info")));
    // Gives the write permission back, without which an ordinary user's run could not delete the
    // example when dir_ is removed.
    QVERIFY(::chmod(QFile::encodeName(examples).constData(), 0755) == 0);
}

void FirstUseTest::keyboardReachesTheMenus() {
    int dialogs = 0;
    // The empty answer stands for a cancelled dialog, so nothing is loaded and the count alone
    // shows that the shortcut reached the action.
    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) {
        ++dialogs;
        return QString();
    });
    window_->activateWindow();
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs, 1);
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::AltModifier);
    QMenu* file = window_->findChild<QMenu*>(QStringLiteral("MnuFile"));
    // The menu may open a moment after the key press, so this waits for it. It is closed again so
    // that no popup stays open into the next test.
    QTRY_VERIFY(file->isVisible());
    file->close();
    // The captions are as they were: no access-key marks.
    QCOMPARE(file->title(), QStringLiteral("File"));
}

// Each row names a step, which messages() matches word for word, and a part of the status line
// that the step must leave behind.
void FirstUseTest::messages_data() {
    QTest::addColumn<QString>("what");      // the step taken, see messages()
    QTest::addColumn<QString>("expected");  // a part of the status line afterwards

    QTest::newRow("a file that is no recording names the formats read")
        << "open notes.wav"
        << "not a recording this program reads (WAV, FLAC, Ogg Vorbis)";
    QTest::newRow("a cut recording says where its frames went")
        << "open cut.wav"
        << "the frames heard before that are in";
    QTest::newRow("no input device names the server and the ways to get one")
        << "advice"
        << "PulseAudio sound server at unix:/nowhere/native";
    QTest::newRow("a long status line shows its start") << "long status"
                                                        << "3 frames heard";
}

void FirstUseTest::messages() {
    QFETCH(QString, what);
    QFETCH(QString, expected);
    const QString logs = dir_.filePath(QStringLiteral("logs"));
    if (what == QStringLiteral("open notes.wav")) {
        const QString path = dir_.filePath(QStringLiteral("notes.wav"));
        WriteFile(path, "Notes from the pass, not audio.\n");
        window_->Receiver()->OpenRecording(path);
        // The recording is read in the background, so the result can be judged only once the
        // receiver is no longer busy.
        QTRY_VERIFY(!window_->Receiver()->Busy());
        // A source that fails leaves no empty received log behind; the figures show none.
        QCOMPARE(QDir(logs).entryList(QDir::Files), QStringList());
        QCOMPARE(Find<QLabel>(*window_->Receiver(), QStringLiteral("SnrText"))->text(),
                 QStringLiteral("SNR -- dB"));
    } else if (what == QStringLiteral("open cut.wav")) {
        testing_support::KeyerSettings settings;
        settings.snrDb = 6.0;
        // Two lines are needed: the first gives a whole frame for the received log, the second is
        // the one the cut runs through.
        const auto audio =
            testing_support::KeyBeacon({testing_support::BeaconLine("BCDTMULKCPQ", false),
                                        testing_support::BeaconLine("ABCDEFGHIJK", false)},
                                       settings);
        const QString path = dir_.filePath(QStringLiteral("cut.wav"));
        QVERIFY(testing_support::WriteWav(QFile::encodeName(path).toStdString(), audio.samples,
                                          settings.sampleRate));
        QFile file(path);
        // With two lines of like length, the first half holds the first frame and the
        // three-quarter mark lies within the second. The header was written for the full length,
        // so the file now ends earlier than it says.
        QVERIFY(file.resize(file.size() * 3 / 4));  // the cut falls in the second frame
        window_->Receiver()->OpenRecording(path);
        // Decoding the generated audio may outlast the macro's usual five seconds, hence a limit
        // of 60,000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Receiver()->Busy(), 60000);
        QVERIFY2(Status().contains(window_->Receiver()->ReceivedLogPath()), qPrintable(Status()));
        // Needed beside the check above, because a text contains the empty string: with no log
        // path at all, that check would pass.
        QVERIFY(!window_->Receiver()->ReceivedLogPath().isEmpty());
    } else if (what == QStringLiteral("advice")) {
        // Set only while the advice is composed, and removed before the checks, since a failing
        // QVERIFY returns at once and would leave the variable set for later tests.
        qputenv("PULSE_SERVER", "unix:/nowhere/native");
        window_->ShowStatus(NoInputDeviceAdvice());
        qunsetenv("PULSE_SERVER");
        QVERIFY(Status().contains(QStringLiteral("Plug in a sound card")));
        QVERIFY(Status().contains(QStringLiteral("module-remap-source master=SINK.monitor")));
    } else if (what == QStringLiteral("long status")) {
        // The 200 letters make the text wider than the field, so it cannot show both ends at once.
        window_->ShowStatus(QStringLiteral("3 frames heard in 1234.5 s of audio; frames in ") +
                            QString(200, QLatin1Char('x')) + QStringLiteral("/tavo-1.txt"));
        auto* status = Find<QLineEdit>(*window_, QStringLiteral("Text7"));
        // QLineEdit::setText() leaves the cursor at the end, which would scroll a long text to its
        // tail. The tooltip holds the whole text for reading the rest.
        QCOMPARE(status->cursorPosition(), 0);  // the start is in view
        QCOMPARE(status->toolTip(), status->text());
    }
    // Shared by all the rows: each branch above has left its message in the status line by now.
    QVERIFY2(Status().contains(expected), qPrintable(Status()));
}

}  // namespace tavo::ui

QTEST_MAIN(tavo::ui::FirstUseTest)
#include "first_use_test.moc"
