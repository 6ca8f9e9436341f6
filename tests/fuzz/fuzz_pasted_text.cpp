// The paste box's text: cut at CR LF pairs only, every piece counted, frames in their
// slots, the load stopped at the line limit.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/frame_decoder.h"
#include "core/frame_log.h"
#include "core/pasted_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> pieces;
    // Returning true asks for the next piece, and the join below needs them all. The pieces are
    // copied into strings because the later checks use them again.
    tavo::ForEachPastedPiece(text, [&](std::string_view piece) {
        if (piece.find("\r\n") != std::string_view::npos)
            std::abort();
        pieces.emplace_back(piece);
        return true;
    });
    std::string joined;
    // Joining must give back the text exactly, so empty pieces count: "a\r\n" has to come as "a"
    // and an empty piece, or the last line end would be lost.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        joined += (i == 0 ? "" : "\r\n") + pieces[i];
    if (joined != text)
        std::abort();

    tavo::FrameLog log;
    int notices = 0;
    struct Counter : tavo::LoadObserver {
        int& count;
        explicit Counter(int& c) : count(c) {}
        // A paste reads no file, so this notice must not come; LoadEnded must come exactly once.
        void ReadingBegins() override { std::abort(); }
        void LoadEnded() override { ++count; }
    } counter(notices);
    const tavo::LoadReport report = log.LoadPastedText(text, &counter);
    const auto expected = std::min<std::size_t>(pieces.size(), tavo::FrameLog::kMaxLines);
    if (notices != 1 || static_cast<std::size_t>(log.FrameCount()) != expected)
        std::abort();
    if (report.Cut != (pieces.size() > tavo::FrameLog::kMaxLines))
        std::abort();
    for (std::size_t slot = 1; slot <= expected; ++slot) {
        const std::string normalised = tavo::NormaliseLine(pieces[slot - 1]);
        const tavo::FrameRecord* record = log.Slot(static_cast<int>(slot));
        if (record == nullptr)
            std::abort();
        // Slots count from 1 and pieces from 0. A piece that is no frame still takes its slot,
        // with an empty Text, so slot numbers stay in step with the pasted lines.
        if (tavo::IsFrame(normalised) ? record->Text != normalised : !record->Text.empty())
            std::abort();
    }
    return 0;
}
