// Speed of the window after a load: one change of the paste box (the whole paste load
// and the window's update, chart included) at 1,000 and 32,767 lines, and File, Open of
// a 32,767-line log. Runs offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "core/frame_log.h"
#include "ui/decoder_application.h"
#include "ui/main_window.h"

namespace {

QString BeaconLines(int count) {
    const char* kinds[] = {"QZ0SAT BCD TMU LKC PQ", "qz0sat abc defghijk", "QZ0SAT ZZZZZZZZZZZ",
                           "CQ CQ DE station noise", ""};
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::fromLatin1(kinds[i % 5]);
    return lines.join(QLatin1Char('\n'));
}

// The box's text is set once; each iteration is one change notification, which runs
// exactly what a keystroke in a box of that size runs.
void BM_PasteBoxChange(benchmark::State& state) {
    tavo::FrameLog log;
    tavo::ui::DecoderApplication decoder(log);
    tavo::ui::Form1 window(decoder);
    window.show();
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("Text8"));
    box->setPlainText(BeaconLines(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        emit box->textChanged();
    }
    state.counters["lines"] = log.FrameCount();
}
BENCHMARK(BM_PasteBoxChange)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The same, with the text put into the box as a paste does.
void BM_PasteIntoBox(benchmark::State& state) {
    tavo::FrameLog log;
    tavo::ui::DecoderApplication decoder(log);
    tavo::ui::Form1 window(decoder);
    window.show();
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("Text8"));
    const QString text = BeaconLines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        box->setPlainText(text);
    }
}
BENCHMARK(BM_PasteIntoBox)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond);

void BM_OpenLog(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(BeaconLines(32767).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toLatin1());
    file.close();
    tavo::FrameLog log;
    tavo::ui::DecoderApplication decoder(log);
    tavo::ui::Form1 window(decoder);
    window.show();
    for (auto _ : state) {
        window.LoadLog(path);
    }
    state.counters["lines"] = log.FrameCount();
}
BENCHMARK(BM_OpenLog)->Unit(benchmark::kMillisecond);

// Drawing the whole window once with a chart of 32,767 positions on it.
void BM_DrawWindowWithFullChart(benchmark::State& state) {
    tavo::FrameLog log;
    tavo::ui::DecoderApplication decoder(log);
    tavo::ui::Form1 window(decoder);
    window.show();
    window.findChild<QPlainTextEdit*>(QStringLiteral("Text8"))->setPlainText(BeaconLines(32767));
    for (auto _ : state) {
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_DrawWindowWithFullChart)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
