/*
 * Checks where the info file of a log goes and what it holds. The path cases compare the whole
 * result of InfoPathFor, while the content test takes InfoFileContent apart at its first line end.
 */
#include "core/info_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/param_name.h"

namespace tavo {
namespace {

struct InfoPathCase {
    const char* name;
    std::string logPath;
    std::string infoPath;
    friend void PrintTo(const InfoPathCase& row, std::ostream* out) { *out << row.name; }
};

class InfoPathTest : public testing::TestWithParam<InfoPathCase> {};

TEST_P(InfoPathTest, CutsTheFileNameAtItsFirstDot) {
    EXPECT_EQ(InfoPathFor(GetParam().logPath), GetParam().infoPath);
}

// A dot counts only after the last folder separator, backslash or slash: beacon.2014.txt becomes
// beacon.info, but the folder my.logs stays whole. A log named beacon.info maps to itself, so
// whoever writes the info file has to compare the two paths first.
INSTANTIATE_TEST_SUITE_P(
    Paths, InfoPathTest,
    testing::Values(
        InfoPathCase{"Plain", R"(C:\logs\beacon.txt)", R"(C:\logs\beacon.info)"},
        InfoPathCase{"TwoDots", R"(C:\logs\beacon.2014.txt)", R"(C:\logs\beacon.info)"},
        InfoPathCase{"DotInFolderStaysInFolder", R"(C:\my.logs\beacon.txt)",
                     R"(C:\my.logs\beacon.info)"},
        InfoPathCase{"SlashFolders", "/home/op/my.logs/beacon.txt", "/home/op/my.logs/beacon.info"},
        InfoPathCase{"NoDotAppends", "/home/op/my.logs/beacon", "/home/op/my.logs/beacon.info"},
        InfoPathCase{"BareName", "beacon", "beacon.info"},
        InfoPathCase{"NamedLikeInfo", "/logs/beacon.info", "/logs/beacon.info"}),
    testing_support::ParamName{});

TEST(InfoFileTest, HoldsThreeLinesEndedByCrLf) {
    const std::string content = InfoFileContent();
    const std::string first = content.substr(0, content.find("\r\n"));
    EXPECT_EQ(first.rfind("TAVO CW Telemetry Decoder   ", 0), 0u);
    // The prefix above is 28 bytes long, so the first line must carry more text after it.
    EXPECT_GT(first.size(), 28u);
    EXPECT_EQ(content.substr(first.size()), "\r\n" + std::string(53, '=') + "\r\n\r\n");
}

}  // namespace
}  // namespace tavo
