// Speed of the decoding core: one line, and a whole 32,767-line log from disk beside a
// pass that only cuts the same bytes into lines (the floor a loader cannot beat).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/frame_decoder.h"
#include "core/frame_log.h"
#include "core/info_file.h"
#include "core/line_normaliser.h"
#include "core/line_splitter.h"

namespace {

using tavo::FrameLog;

// Times normalising, checking and decoding together; the record outlives the passes, so creating
// it is not timed.
void BM_DecodeOneLine(benchmark::State& state) {
    const std::string line = "qz0sat BCD TMU LKC PQ";
    tavo::FrameRecord record;
    for (auto _ : state) {
        const std::string normalised = tavo::NormaliseLine(line);
        if (tavo::IsFrame(normalised))
            tavo::DecodeFrame(normalised, record);
        // Nothing else reads the record, so without this the compiler could drop the work being
        // timed.
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_DecodeOneLine);

// A log like a station's: mostly frames, with noise and the odd blank line.
const std::string& SampleLogPath() {
    // Written on the first call only; later calls return the same path. The stream closes as the
    // lambda ends, so the file is complete before a caller gets its name.
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "tavo-bench-32767.txt";
        std::ofstream out(file, std::ios::binary);
        const char* lines[] = {"QZ0SAT ABC DEFGHIJK", "qz0sat bcd tmu lkc pq", "QZ0SAT ZZZZZZZZZZZ",
                               "73 de station noise -- fading", ""};
        // For 32,767 lines the five texts go round 6,553 times and the first two come once more.
        for (int i = 0; i < FrameLog::kMaxLines; ++i)
            out << lines[i % 5] << "\r\n";
        return file.string();
    }();
    return path;
}

void BM_LoadLogFile(benchmark::State& state) {
    FrameLog log;
    for (auto _ : state) {
        benchmark::DoNotOptimize(log.LoadLogFile(SampleLogPath()));
    }
    state.SetItemsProcessed(state.iterations() * log.FrameCount());
}
BENCHMARK(BM_LoadLogFile)->Unit(benchmark::kMicrosecond);

void BM_WriteInfoFile(benchmark::State& state) {
    // Found before the loop, so writing the sample log is not part of the time.
    const std::string path = tavo::InfoPathFor(SampleLogPath());
    for (auto _ : state) {
        benchmark::DoNotOptimize(tavo::WriteInfoFile(path));
    }
}
BENCHMARK(BM_WriteInfoFile)->Unit(benchmark::kMicrosecond);

// A handler that does next to nothing: ScanLine finds the line end without keeping the bytes, and
// LineEnd counts it and returns true.
struct CountLines {
    long lines = 0;
    const char* ScanLine(const char* p, const char* end) { return tavo::FindLineEnd(p, end); }
    bool LineEnd() { return ++lines, true; }
};

void BM_SplitLinesFloor(benchmark::State& state) {
    std::vector<char> buffer(256 * 1024);
    long lines = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(SampleLogPath().c_str(), "rb");
        // New for each pass, since a line may straddle two blocks and the count runs on across
        // them. Finish must come before the count is read.
        tavo::LineSplitter splitter;
        CountLines counter;
        while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file)) {
            splitter.Feed(buffer.data(), got, counter);
        }
        splitter.Finish(counter);
        std::fclose(file);
        lines = counter.lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_SplitLinesFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
