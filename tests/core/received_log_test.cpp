// The received log: a new file per session, never one already there, stamped lines.

#include "core/received_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace tavo {
namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

constexpr std::int64_t kStart = 1797129015000;  // 2026-12-13T02:30:15Z

TEST(ReceivedLogTest, EachSessionWritesANewFileAndLeavesOthersAlone) {
    TempDir dir;
    const std::string folder = (dir.Path() / "logs" / "tavo").string();  // made on demand
    std::string error;
    auto first = ReceivedLog::Create(folder, kStart, error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(first->Path(), folder + "/tavo-20261213-023015.txt");
    ASSERT_TRUE(first->Append(kStart + 61500, "QZ0SAT ABCDEFGHIJK", error));
    ASSERT_TRUE(first->Append(std::nullopt, "QZ0SAT BCDTMULKCPQ", error));

    // A second session in the same second, and a file someone left under the next name.
    WriteBytes(folder + "/tavo-20261213-023015-2.txt", "kept");
    auto second = ReceivedLog::Create(folder, kStart + 400, error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(second->Path(), folder + "/tavo-20261213-023015-3.txt");
    ASSERT_TRUE(second->Append(kStart, "QZ0SAT ZZZZZZZZZZZ", error));

    EXPECT_EQ(ReadBytes(first->Path()),
              "2026-12-13 02:31:16 QZ0SAT ABCDEFGHIJK\r\nQZ0SAT BCDTMULKCPQ\r\n");
    EXPECT_EQ(ReadBytes(folder + "/tavo-20261213-023015-2.txt"), "kept");
    EXPECT_EQ(ReadBytes(second->Path()), "2026-12-13 02:30:15 QZ0SAT ZZZZZZZZZZZ\r\n");
}

TEST(ReceivedLogTest, AFolderThatCannotBeMadeIsReportedByName) {
    TempDir dir;
    WriteBytes(dir.File("plain"), "a file, not a folder");
    std::string error;
    EXPECT_EQ(ReceivedLog::Create(dir.File("plain") + "/logs", kStart, error), nullptr);
    EXPECT_NE(error.find(dir.File("plain") + "/logs"), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavo
