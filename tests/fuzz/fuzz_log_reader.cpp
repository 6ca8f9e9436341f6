// The log reader over any bytes: cut into pieces of fuzzer-chosen sizes, the line
// splitter and normaliser the file loader uses must find the lines a plain reading
// finds, and a load of the bytes from a file must count them and stop at the limit.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/frame_decoder.h"
#include "core/frame_log.h"
#include "core/info_file.h"
#include "core/line_normaliser.h"
#include "core/line_splitter.h"
#include "normalised_lines.h"

namespace {

// CR LF, CR and LF each end a line; a line end at the very end starts no further line.
std::vector<std::string> PlainLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line.push_back(c);
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

const std::string& ScratchLog() {
    static const std::string path = "/tmp/tavo-fuzz-log-" + std::to_string(::getpid()) + ".txt";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t pieceSize = provider.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::string bytes = provider.ConsumeRemainingBytesAsString();

    tavo::LineSplitter splitter;
    NormalisedLines found;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        const std::size_t piece = std::min(pieceSize, bytes.size() - at);
        if (splitter.Feed(bytes.data() + at, piece, found) != piece)
            std::abort();
    }
    splitter.Finish(found);

    const std::vector<std::string> plain = PlainLines(bytes);
    if (found.lines.size() != plain.size())
        std::abort();
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (found.lines[i] != tavo::NormaliseLine(plain[i]).substr(0, 12))
            std::abort();
    }

    // The same bytes as a log file.
    std::FILE* file = std::fopen(ScratchLog().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    tavo::FrameLog log;
    const tavo::LoadReport report = log.LoadLogFile(ScratchLog());
    const auto expectedCount = std::min<std::size_t>(plain.size(), tavo::FrameLog::kMaxLines);
    if (!report.LogRead || static_cast<std::size_t>(log.FrameCount()) != expectedCount)
        std::abort();
    if (report.Cut != (plain.size() > tavo::FrameLog::kMaxLines))
        std::abort();
    for (std::size_t slot = 1; slot <= expectedCount; ++slot) {
        const tavo::FrameRecord* record = log.Slot(static_cast<int>(slot));
        if (record == nullptr)
            std::abort();
        const bool frame = tavo::IsFrame(found.lines[slot - 1]);
        if (frame != !record->Text.empty() || (frame && record->Text != found.lines[slot - 1]))
            std::abort();
    }
    std::remove(ScratchLog().c_str());
    std::remove(tavo::InfoPathFor(ScratchLog()).c_str());
    return 0;
}
