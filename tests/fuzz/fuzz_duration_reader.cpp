// Fuzzes the reader of marks' and gaps' lengths on baseband frames (tests/fuzz/reader_input.h):
// no read outside the frames held; a reading of all there is decides; once found, a reading
// ends inside the frames and holds 11 letters A to Z with a confidence from 0 to 1.
//
// It has a target of its own: it weighs every reading of a whole line, a hundred times the
// cost of the receiver's fuzzer's cheapest inputs under the sanitizers, and in that fuzzer's
// 30 s it left the rest few runs.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "reader_input.h"
#include "receiver/duration_reader.h"

namespace {

namespace rx = tavo::receiver;
using tavo::fuzzing::ReaderInput;

void CheckDurationReading(const ReaderInput& in) {
    const rx::BasebandHistory history = tavo::fuzzing::LineHistoryOf(in);
    const rx::DurationReading reading =
        rx::ReadByDurations(history, in.start, in.unit, in.inputEnded);
    // A reading of all there is must decide: the receiver would hold the hit for ever.
    if ((reading.found || in.inputEnded) && !reading.complete)
        std::abort();
    if (!(reading.unitSnr >= 0.0 && std::isfinite(reading.unitSnr)))
        std::abort();
    if (reading.found && (!(reading.endFrame > in.start && reading.endFrame <= history.End()) ||
                          !tavo::fuzzing::IsFrame(reading.letters, reading.confidence)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= tavo::fuzzing::kFramesHeader)
        CheckDurationReading(tavo::fuzzing::ReaderInputOf(data, size));
    return 0;
}
