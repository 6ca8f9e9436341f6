// Normalisation and decoding of one line: the streaming normaliser the loaders use must
// agree with the whole-line one, and a frame must decode by its formulas. The input is
// also cut into lines and pieces as a log stream is: the vector pass and the byte loop
// must give the same lines, byte for byte.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_decoder.h"
#include "core/line_normaliser.h"
#include "core/line_scan.h"
#include "core/line_splitter.h"
#include "core/status_report.h"
#include "normalised_lines.h"

namespace {

// The channel formulas, worked step by step here rather than looked up.
double Formula(int channel, double c) {
    switch (channel) {
        case 1:
            return (c / 25) * 8;
        case 2:
            return ((1000 * c) / 25) * 0.5;
        case 3:
            return (c / 25) * 100;
        case 4:
            return 1000 * ((c / 25) * 1.5) - 0.5;
        case 5:
            return (c / 25) * 70 + 20.15;
        case 6:
            return (c / 25) * 259;
        case 7:
            return (c / 25) * 259;
        default:
            return c;
    }
}

// Every line's normalised text, with the input cut into pieces of `piece` bytes, by the
// vector pass or by the byte loop.
std::vector<std::string> SplitLines(std::string_view input, std::size_t piece, bool vector) {
    tavo::SetVectorScan(vector);
    tavo::LineSplitter splitter;
    NormalisedLines sink;
    for (std::size_t at = 0; at < input.size(); at += piece)
        splitter.Feed(input.data() + at, std::min(piece, input.size() - at), sink);
    splitter.Finish(sink);
    tavo::SetVectorScan(true);
    return sink.lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavo;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::string whole = NormaliseLine(line);

    // Fed in two pieces, cut where the first byte says, the loaders' normaliser keeps
    // the first 12 bytes of the same text.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    LineNormaliser streaming;
    streaming.Append(line.data(), cut);
    streaming.Append(line.data() + cut, size - cut);
    streaming.Finish();
    if (streaming.Text() != std::string_view(whole).substr(0, 12))
        std::abort();
    if (whole.find(' ') != std::string::npos)
        std::abort();

    const std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 97;
    if (SplitLines(line, piece, true) != SplitLines(line, piece, false) ||
        SplitLines(line, size + 1, true) != SplitLines(line, size + 1, false))
        std::abort();

    if (IsFrame(whole)) {
        FrameRecord record;
        DecodeFrame(whole, record);
        if (record.Text != whole || record.Values[0] != 0)
            std::abort();
        std::string statusText;
        for (int i = 0; i < 3; ++i)
            statusText += std::to_string(
                static_cast<int>(LetterValue(whole.substr(static_cast<std::size_t>(i)))));
        if (record.Status != HexTextToLong(statusText))
            std::abort();
        for (int k = 1; k <= 8; ++k) {
            const double c = LetterValue(whole.substr(static_cast<std::size_t>(k + 2)));
            if (record.Values[static_cast<std::size_t>(k)] != Formula(k, c))
                std::abort();
        }
        const auto texts = StatusReport(record.Status);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].empty() != (i == kUnusedStatusIndex))
                std::abort();
        }
    }
    return 0;
}
