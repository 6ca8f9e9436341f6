// What a receiver costs before it has heard anything: made, fed a short recording of
// noise and finished, as the batch decoder does for every file and the tests and fuzzers
// for every case. Its tables for a long pass should cost only as much of them as a short
// recording touches.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "receiver/cw_receiver.h"

namespace {

constexpr double kRate = 8000.0;

void BM_ShortRecording(benchmark::State& state) {
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> samples(static_cast<std::size_t>(kRate * double(state.range(0)) / 1000.0));
    for (float& s : samples)
        s = noise(random);
    for (auto _ : state) {
        tavo::receiver::CwReceiver receiver(kRate);
        receiver.Feed(samples.data(), samples.size());
        receiver.Finish();
        benchmark::DoNotOptimize(receiver.TakeFrames());
    }
}
// Milliseconds of audio: nothing, a quarter of a second, the call sign at full speed.
BENCHMARK(BM_ShortRecording)->Arg(0)->Arg(250)->Arg(2600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
