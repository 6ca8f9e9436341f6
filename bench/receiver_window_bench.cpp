// How the windows keep up while the receiver works: the event loop's longest pause and
// 99th-percentile pause while a ten-minute 48 kHz recording decodes on the worker thread,
// the waterfall's frame rate, and (with --live, inside tests/ui/live_listening.sh, which
// provides a sound server) the same while listening to a pass played into it, with the
// process's CPU share. Prints a table; not a timed test. Runs offscreen.
//
// Usage: receiver_window_bench [--minutes N] [--live SECONDS] [--screenshot FILE]
// --screenshot saves the screen around the receiver window once two frames have arrived
// (during listening when --live is given); under Xvfb that is the README's picture.

#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "beacon_keyer.h"
#include "core/frame_log.h"
#include "ui/decoder_application.h"
#include "ui/main_window.h"
#include "ui/receiver_window.h"
#include "ui/waterfall_view.h"

namespace {

// Watches the event loop with a 1 ms timer: a pause is the time between two of its ticks
// beyond the tick itself.
class StallWatch {
  public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                gaps_.push_back(double(now - last_) / 1e6);
            last_ = now;
        });
    }
    void Start() {
        gaps_.clear();
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double Longest() const {
        return gaps_.empty() ? 0.0 : *std::max_element(gaps_.begin(), gaps_.end());
    }
    double Percentile(double p) const {
        if (gaps_.empty())
            return 0.0;
        std::vector<double> sorted = gaps_;
        const auto at = sorted.begin() + std::ptrdiff_t(p * double(sorted.size() - 1));
        std::nth_element(sorted.begin(), at, sorted.end());
        return *at;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    std::vector<double> gaps_;
};

// Runs the event loop until `done` holds, looking every 20 ms (a quiet loop sleeps).
template <class Done>
void RunUntil(QObject& context, Done done) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &context, [&] {
        if (done())
            loop.quit();
    });
    look.start(20);
    if (!done())
        loop.exec();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

tavo::testing_support::KeyedAudio Pass(double seconds, int sampleRate, std::size_t* frames) {
    tavo::testing_support::KeyerSettings settings;
    settings.sampleRate = sampleRate;
    settings.snrDb = 0.0;
    settings.toneHz = 1100.0;
    // A frame line lasts about 13.5 s at 20 WPM, with 2 s between lines.
    const auto count = static_cast<std::size_t>(seconds / 15.5);
    std::vector<std::string> lines;
    for (const std::string& frame : tavo::testing_support::RandomFrames(count, 7))
        lines.push_back(tavo::testing_support::BeaconLine(frame, false));
    *frames = count;
    return tavo::testing_support::KeyBeacon(lines, settings);
}

void Report(const char* what, const StallWatch& watch, double seconds,
            const tavo::ui::WaterfallView& waterfall, qint64 paintedBefore, int frames,
            std::size_t sent, double cpuShare) {
    std::printf("| %s | %.1f | %.2f | %.1f | %.1f | %d of %zu |", what, watch.Longest(),
                watch.Percentile(0.99), double(waterfall.FramesPainted() - paintedBefore) / seconds,
                seconds, frames, sent);
    if (cpuShare >= 0.0)
        std::printf(" %.1f %% |\n", cpuShare * 100.0);
    else
        std::printf(" – |\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 10.0;
    double liveSeconds = 0.0;
    QString screenshot;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshot = QString::fromLocal8Bit(argv[++i]);
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--live") == 0)
            liveSeconds = std::atof(argv[++i]);
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    tavo::FrameLog log;
    tavo::ui::DecoderApplication decoder(log, dir.path());
    tavo::ui::Form1 window(decoder);
    window.show();
    tavo::ui::ReceiverWindow* receiver = window.Receiver();
    const tavo::ui::WaterfallView& waterfall = *receiver->Waterfall();
    StallWatch watch;

    std::printf(
        "| Source | Longest pause (ms) | 99th percentile (ms) | Waterfall frames/s | "
        "Seconds | Frames in the table | CPU share |\n|---|---|---|---|---|---|---|\n");

    // Once two frames are in the table, the receiver window is photographed.
    QTimer shooter;
    QObject::connect(&shooter, &QTimer::timeout, [&] {
        if (log.FrameCount() < 2)
            return;
        shooter.stop();
        const QRect area = receiver->frameGeometry();
        receiver->screen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(screenshot);
    });
    const auto shootDuring = [&](bool live) {
        if (!screenshot.isEmpty() && live == (liveSeconds > 0.0))
            shooter.start(250);
    };

    if (minutes > 0.0) {
        std::size_t sent = 0;
        const auto audio = Pass(minutes * 60.0, 48000, &sent);
        const QString path = dir.filePath(QStringLiteral("pass.wav"));
        tavo::testing_support::WriteWav(QFile::encodeName(path).toStdString(), audio.samples,
                                        48000);
        const qint64 painted = waterfall.FramesPainted();
        QElapsedTimer wall;
        const double cpu = CpuSeconds();
        watch.Start();
        wall.start();
        shootDuring(false);
        receiver->OpenRecording(path);
        RunUntil(*receiver, [receiver] { return !receiver->Busy(); });
        watch.Stop();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        Report("Open Recording, 48 kHz WAV", watch, seconds, waterfall, painted, log.FrameCount(),
               sent, (CpuSeconds() - cpu) / seconds);
    }

    if (liveSeconds > 0.0) {
        const QByteArray input = qgetenv("TAVO_PULSE_INPUT");
        const QString sink = qEnvironmentVariable("TAVO_PULSE_SINK");
        auto* devices = receiver->findChild<QComboBox*>(QStringLiteral("DeviceChoice"));
        QElapsedTimer waiting;
        waiting.start();
        RunUntil(*receiver,
                 [&] { return devices->findData(input) >= 0 || waiting.elapsed() > 10000; });
        if (devices->findData(input) < 0) {
            std::fprintf(stderr, "no input device %s: run inside live_listening.sh\n",
                         input.constData());
            return 1;
        }
        devices->setCurrentIndex(devices->findData(input));
        std::size_t sent = 0;
        const auto audio = Pass(liveSeconds, 48000, &sent);
        const QString path = dir.filePath(QStringLiteral("live.wav"));
        tavo::testing_support::WriteWav(QFile::encodeName(path).toStdString(), audio.samples,
                                        48000);
        shootDuring(true);
        receiver->Listen();
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, path});
        const qint64 painted = waterfall.FramesPainted();
        QElapsedTimer wall;
        const double cpu = CpuSeconds();
        watch.Start();
        wall.start();
        RunUntil(*receiver, [&] { return player.state() == QProcess::NotRunning; });
        watch.Stop();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double share = (CpuSeconds() - cpu) / seconds;
        receiver->Stop();
        RunUntil(*receiver, [receiver] { return !receiver->Busy(); });
        Report("Listening, 48 kHz sound server", watch, seconds, waterfall, painted,
               log.FrameCount(), sent, share);
    }
    return 0;
}
