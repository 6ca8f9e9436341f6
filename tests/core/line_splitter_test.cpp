/*
 * Checks the two ways text is cut into lines. LineSplitter takes a stream in pieces through Feed,
 * hands the bytes to a sink's ScanLine and LineEnd, and needs Finish at the end of the stream to
 * deliver a last line without a line end. ForEachPastedPiece takes the whole text at once and cuts
 * only at CR LF. The two also differ on a final line end, so they can't stand in for each other.
 */
#include "core/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pasted_text.h"
#include "support/param_name.h"

namespace tavo {
namespace {

struct CollectLines {
    std::vector<std::string> lines;
    std::string current;
    // One line can arrive over several calls when pieces are small, so the bytes are added to
    // current and become a line only in LineEnd. The returned pointer tells the splitter where the
    // scan stopped.
    const char* ScanLine(const char* p, const char* end) {
        const char* stop = FindLineEnd(p, end);
        current.append(p, stop);
        return stop;
    }
    bool LineEnd() {
        lines.push_back(current);
        current.clear();
        return true;
    }
};

std::vector<std::string> SplitInPieces(const std::string& stream, std::size_t pieceSize) {
    LineSplitter splitter;
    CollectLines sink;
    for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
        const std::size_t size = std::min(pieceSize, stream.size() - at);
        // This sink never asks to stop, so the splitter must use up each piece whole.
        EXPECT_EQ(splitter.Feed(stream.data() + at, size, sink), size);
    }
    splitter.Finish(sink);
    return sink.lines;
}

struct SplitCase {
    const char* name;
    std::string stream;
    std::vector<std::string> lines;
    friend void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }
};

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

// Every case is fed whole and in pieces of 1, 2 and 3 bytes, so a CR LF pair that
// straddles two pieces is covered.
TEST_P(LineSplitterTest, CutsAtEveryKindOfLineEnd) {
    for (std::size_t pieceSize :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1000}}) {
        EXPECT_EQ(SplitInPieces(GetParam().stream, pieceSize), GetParam().lines)
            << "pieces of " << pieceSize;
    }
}

// CR, LF and CR LF each end one line, with CR LF taken as a pair wherever it occurs: CR CR LF is
// therefore a lone CR and then a pair, which gives an empty line between a and b. The NUL case
// passes its length because a string built from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Streams, LineSplitterTest,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"NoLineEnd", "abc", {"abc"}},
        SplitCase{"TrailingCrLfStartsNoLine", "abc\r\n", {"abc"}},
        SplitCase{"TrailingLfStartsNoLine", "abc\n", {"abc"}},
        SplitCase{"TrailingCrStartsNoLine", "abc\r", {"abc"}},
        SplitCase{"MixedLineEnds", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        SplitCase{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
        SplitCase{"CrCrLfIsTwoLineEnds", "a\r\r\nb", {"a", "", "b"}},
        SplitCase{"EmptyLinesCount", "\r\n\r\n", {"", ""}}, SplitCase{"LoneLineEnd", "\n", {""}},
        SplitCase{"NulBytesAreText", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
        SplitCase{"LongLine",
                  std::string(300, 'x') + "\r" + std::string(70, 'y'),
                  {std::string(300, 'x'), std::string(70, 'y')}}),
    testing_support::ParamName{});

struct StopAfterFirstLine {
    int ends = 0;
    const char* ScanLine(const char* p, const char* end) { return FindLineEnd(p, end); }
    // The first call compares 1 > 1 and returns false, which makes Feed stop after that line.
    bool LineEnd() { return ++ends > 1; }
};

TEST(LineSplitterTest, StopsWhereTheSinkSaysAndResumesThere) {
    const std::string stream = "one\r\ntwo\r\n";
    LineSplitter splitter;
    StopAfterFirstLine stopper;
    const std::size_t used = splitter.Feed(stream.data(), stream.size(), stopper);
    EXPECT_EQ(used, 5u);  // the whole CR LF pair belongs to the first line
    CollectLines rest;
    // The same splitter carries on from the first unused byte; the new sink must see two alone,
    // with no empty line left over from the first CR LF.
    splitter.Feed(stream.data() + used, stream.size() - used, rest);
    splitter.Finish(rest);
    EXPECT_EQ(rest.lines, std::vector<std::string>{"two"});
}

struct PasteCase {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
    friend void PrintTo(const PasteCase& row, std::ostream* out) { *out << row.name; }
};

class PastedTextTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PastedTextTest, CutsAtCrLfPairsOnly) {
    std::vector<std::string> pieces;
    EXPECT_TRUE(ForEachPastedPiece(GetParam().text, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    EXPECT_EQ(pieces, GetParam().pieces);
}

// Unlike in the splitter, a final CR LF leaves an empty last piece, though empty text gives no
// piece at all. In CR CR LF the first CR stays in the text, so the first piece is a with a CR
// after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, PastedTextTest,
    testing::Values(PasteCase{"Empty", "", {}}, PasteCase{"OneLine", "abc", {"abc"}},
                    PasteCase{"FinalPairLeavesEmptyPiece", "a\r\nb\r\n", {"a", "b", ""}},
                    PasteCase{"AdjacentPairs", "a\r\n\r\nb", {"a", "", "b"}},
                    PasteCase{"LoneCrAndLfStayInside", "a\rb\nc", {"a\rb\nc"}},
                    PasteCase{"CrCrLf", "a\r\r\nb", {"a\r", "b"}}),
    testing_support::ParamName{});

}  // namespace
}  // namespace tavo
