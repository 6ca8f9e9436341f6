// Listening through a real sound server: the test plays a generated pass into a null sink
// of its own PulseAudio server (see live_listening.sh), the receiver window listens to
// that sink's monitor (offered as an input device) through Qt Multimedia, and the frames reach the
// main window and the received log. Taking the sink away stops listening with a message.

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "beacon_keyer.h"
#include "core/frame_log.h"
#include "test_window.h"
#include "ui/main_window.h"
#include "ui/receiver_window.h"
#include "ui/waterfall_view.h"
#include "window_test_support.h"

namespace tavo::ui {

using testing::Find;

namespace {

const std::vector<std::string> kFrames = {"BCDTMULKCPQ", "QWERTYUIOPA"};

void RunPactl(const QStringList& arguments) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        qWarning("pactl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 pactl.readAllStandardError().constData());
}

}  // namespace

class LiveListeningTest : public QObject {
    Q_OBJECT

  private slots:
    void hearsAPassPlayedIntoTheSoundServer();
};

void LiveListeningTest::hearsAPassPlayedIntoTheSoundServer() {
    const QString sink = qEnvironmentVariable("TAVO_PULSE_SINK");
    const QByteArray input = qgetenv("TAVO_PULSE_INPUT");
    QVERIFY2(!sink.isEmpty() && !input.isEmpty(),
             "run through live_listening.sh, which starts the sound server");
    QTemporaryDir dir;
    const QString logs = dir.filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(logs));
    const QString programFolder = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programFolder));
    QFile conf(programFolder + QStringLiteral("/conf.ini"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("LOG_PATH=" + QFile::encodeName(logs) + "\r\n");
    conf.close();

    testing_support::KeyerSettings settings;
    settings.sampleRate = 48000;
    settings.wpm = 30.0;
    settings.toneHz = 900.0;
    settings.snrDb = 6.0;
    settings.leadSeconds = 1.0;
    settings.lineGapSeconds = 1.5;
    std::vector<std::string> lines;
    for (const std::string& frame : kFrames)
        lines.push_back(testing_support::BeaconLine(frame, false));
    const auto audio = testing_support::KeyBeacon(lines, settings);
    const QString pass = dir.filePath(QStringLiteral("pass.wav"));
    QVERIFY(testing_support::WriteWav(QFile::encodeName(pass).toStdString(), audio.samples,
                                      settings.sampleRate));

    FrameLog log;
    testing::TestWindow window(log, programFolder);
    window.show();
    Find<QAction>(window, QStringLiteral("MenuFileListen"))->trigger();
    ReceiverWindow* receiver = window.Receiver();
    auto* devices = Find<QComboBox>(*receiver, QStringLiteral("DeviceChoice"));
    // The sound server's devices come in once Qt has connected to it.
    QTRY_VERIFY2_WITH_TIMEOUT(devices->findData(input) >= 0,
                              qPrintable(QStringLiteral("no %1 among %2 inputs")
                                             .arg(QString::fromUtf8(input))
                                             .arg(devices->count())),
                              10000);
    devices->setCurrentIndex(devices->findData(input));
    receiver->Listen();
    QVERIFY(receiver->Busy());
    auto* status = Find<QLineEdit>(window, QStringLiteral("Text7"));
    QVERIFY2(status->text().startsWith(QStringLiteral("Listening to ")),
             qPrintable(status->text()));

    // The pass is played once the input delivers: the sound server may take a moment to
    // start the capture, and a pass played before it would lose its first line.
    QTRY_VERIFY2_WITH_TIMEOUT(receiver->Waterfall()->RowsDrawn() > 0, "no samples came in", 30000);
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, pass});
    QVERIFY(player.waitForStarted());
    auto* level = Find<QProgressBar>(*receiver, QStringLiteral("LevelMeter"));
    int loudest = level->minimum();
    connect(level, &QProgressBar::valueChanged, this,
            [&loudest](int value) { loudest = std::max(loudest, value); });
    QTRY_VERIFY2_WITH_TIMEOUT(log.FrameCount() == 2,
                              qPrintable(QStringLiteral("%1 frames; loudest %2 dBFS; %3 rows; %4")
                                             .arg(log.FrameCount())
                                             .arg(loudest)
                                             .arg(receiver->Waterfall()->RowsDrawn())
                                             .arg(status->text())),
                              120000);
    QCOMPARE(QString::fromStdString(log.Slot(1)->Text), QString::fromStdString(kFrames[0]));
    QCOMPARE(QString::fromStdString(log.Slot(2)->Text), QString::fromStdString(kFrames[1]));
    QCOMPARE(Find<QLineEdit>(window, QStringLiteral("Text2"))->text(), QStringLiteral("#2 / 2"));
    QVERIFY(player.waitForFinished(30000));
    QVERIFY2(loudest > -20, qPrintable(QString::number(loudest)));
    QVERIFY(receiver->Waterfall()->RowsDrawn() > 100);
    QVERIFY(qAbs(receiver->Waterfall()->MarkedToneHz() - 900.0) < 10.0);

    // Live frames carry the time they were heard.
    QFile received(receiver->ReceivedLogPath());
    QVERIFY(received.open(QIODevice::ReadOnly));
    const QByteArray text = received.readAll();
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    QVERIFY2(text.startsWith(today.left(4)), text.constData());
    QVERIFY(text.contains(" QZ0SAT BCDTMULKCPQ\r\n"));
    QVERIFY(text.contains(" QZ0SAT QWERTYUIOPA\r\n"));

    // The device goes away: listening stops with a message, and nothing heard is lost.
    RunPactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")});
    QTRY_VERIFY_WITH_TIMEOUT(!receiver->Busy(), 15000);
    QVERIFY2(status->text().startsWith(QStringLiteral("The input device ")) &&
                 status->text().contains(QStringLiteral("listening stopped")),
             qPrintable(status->text()));
    QCOMPARE(devices->count(), 0);
    QCOMPARE(log.FrameCount(), 2);
}

}  // namespace tavo::ui

QTEST_MAIN(tavo::ui::LiveListeningTest)
#include "live_listening_test.moc"
