/*
 * Checks how conf.ini becomes settings: the line rules of ParseSettings, the choice of file and
 * the size limit in ReadSettings, and MatchFoldersIgnoringCase, which finds the real folders for a
 * path whose case was lost. The stages belong together, because image paths come out of parsing
 * upper-cased and a file system that tells case apart then needs the lookup to find the true
 * spelling. Tables drive the parsing, limit and lookup tests, while the plain ReadSettings tests
 * build small folder trees. Tests that touch the disk make their own TempDir, so no files carry
 * over between them.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "settings/folder_lookup.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace tavo::settings {
namespace {

using testing_support::TempDir;
using testing_support::WriteBytes;

// An empty optional means the file left that setting alone. That differs from setting it to
// nothing: `IMAGE_PATH=` must give an empty string and `SCREENSHOT=` must give false.
struct SettingsCase {
    const char* name;
    std::string file;
    std::optional<std::string> imagePath;
    std::optional<bool> buttonShown;
    friend void PrintTo(const SettingsCase& row, std::ostream* out) { *out << row.name; }
};

class ParseSettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(ParseSettingsTest, AppliesTheLineRules) {
    const SettingsEffect effect = ParseSettings(GetParam().file);
    EXPECT_EQ(effect.imagePath, GetParam().imagePath);
    EXPECT_EQ(effect.screenshotButtonShown, GetParam().buttonShown);
}

// YES shows the button, in any case and with spaces trimmed; the other values tried here, even an
// empty one, hide it. Without an equals sign nothing is set. In the byte order mark row the three
// bytes become part of the first key, so SCREENSHOT goes unrecognised while IMAGE_PATH on the next
// line still counts. CR, LF and the two together all end a line.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseSettingsTest,
    testing::Values(
        SettingsCase{"Empty", "", std::nullopt, std::nullopt},
        SettingsCase{"PathUpperCased", "IMAGE_PATH=c:\\shots\\", "C:\\SHOTS\\", std::nullopt},
        SettingsCase{"KeyInAnyCaseSpacesTrimmed", "image_path = d:\\Shots", "D:\\SHOTS",
                     std::nullopt},
        SettingsCase{"EmptyPath", "IMAGE_PATH=", "", std::nullopt},
        SettingsCase{"FurtherEqualsBelongToValue", "IMAGE_PATH=A=B", "A=B", std::nullopt},
        SettingsCase{"Yes", "SCREENSHOT=yes", std::nullopt, true},
        SettingsCase{"YesWithSpaces", "Screenshot = Yes", std::nullopt, true},
        SettingsCase{"No", "SCREENSHOT=NO", std::nullopt, false},
        SettingsCase{"NothingHides", "SCREENSHOT=", std::nullopt, false},
        SettingsCase{"YAloneHides", "SCREENSHOT=Y", std::nullopt, false},
        SettingsCase{"YesBangHides", "SCREENSHOT=YES!", std::nullopt, false},
        SettingsCase{"KeyWithoutEqualsDoesNothing", "SCREENSHOT", std::nullopt, std::nullopt},
        SettingsCase{"Comment", "#SCREENSHOT=NO", std::nullopt, std::nullopt},
        SettingsCase{"SpaceBeforeHashIsNoComment", " #SCREENSHOT=NO", std::nullopt, std::nullopt},
        SettingsCase{"TabStaysInKey", "SCREENSHOT\t=NO", std::nullopt, std::nullopt},
        SettingsCase{"LastLineWins", "SCREENSHOT=NO\r\nSCREENSHOT=YES", std::nullopt, true},
        SettingsCase{"LinesAfterSpacesAndTextStillRead", "   \r\nhello\r\nSCREENSHOT=NO\r\n",
                     std::nullopt, false},
        SettingsCase{"EqualsFirstHasEmptyKey", "=YES", std::nullopt, std::nullopt},
        SettingsCase{"ByteOrderMarkSpoilsFirstKeyOnly",
                     "\xEF\xBB\xBFSCREENSHOT=NO\r\nIMAGE_PATH=/shots/", "/SHOTS/", std::nullopt},
        SettingsCase{"LinuxLineEnds", "SCREENSHOT=NO\nIMAGE_PATH=/srv/shots/\n", "/SRV/SHOTS/",
                     false},
        SettingsCase{"CarriageReturnsAlone", "IMAGE_PATH=/a/\rSCREENSHOT=YES\r", "/A/", true}),
    testing_support::ParamName{});

struct SubmitUrlCase {
    const char* name;
    std::string file;
    std::optional<std::string> submitUrl;
    friend void PrintTo(const SubmitUrlCase& row, std::ostream* out) { *out << row.name; }
};

class SubmitUrlTest : public testing::TestWithParam<SubmitUrlCase> {};

// The URL is exempt from the upper-casing that paths and callsigns get, since a server may tell
// case apart in the path and query.
TEST_P(SubmitUrlTest, KeepsTheCaseItWasWrittenIn) {
    EXPECT_EQ(ParseSettings(GetParam().file).submitUrl, GetParam().submitUrl);
}

// In EmptyLeavesTheDefault the second value trims to nothing and still cancels the first line, so
// the result is no value at all: neither the earlier URL nor the empty string that IMAGE_PATH
// would give.
INSTANTIATE_TEST_SUITE_P(
    Files, SubmitUrlTest,
    testing::Values(
        SubmitUrlCase{"PathKeepsItsCase", "SUBMIT_URL=https://Example.org/Api/Telemetry/",
                      "https://Example.org/Api/Telemetry/"},
        SubmitUrlCase{"KeyInAnyCaseSpacesTrimmed", "submit_url =  http://h/aB?k=Cd  ",
                      "http://h/aB?k=Cd"},
        SubmitUrlCase{"AfterOtherKeysThatAreUpperCased",
                      "callsign=qy7klm\r\nSubmit_Url=http://h/x/\r\n", "http://h/x/"},
        SubmitUrlCase{"LastLineWins", "SUBMIT_URL=http://a/\nSUBMIT_URL=http://B/", "http://B/"},
        SubmitUrlCase{"EmptyLeavesTheDefault", "SUBMIT_URL=http://a/\nSUBMIT_URL= ", std::nullopt},
        SubmitUrlCase{"CommentedOut", "#SUBMIT_URL=http://a/", std::nullopt},
        SubmitUrlCase{"NotTheSubmitKey", "SUBMIT=yes", std::nullopt}),
    testing_support::ParamName{});

// ImagePath falls back to the program's folder with a slash added, and ConfigPath still names the
// conf.ini that would belong there. The optional settings stay empty, so unset can be told from
// false.
TEST(ReadSettingsTest, WithoutAFileUsesTheProgramsFolder) {
    TempDir dir;
    const Settings settings = ReadSettings(dir.Path().string());
    EXPECT_EQ(settings.ImagePath, dir.Path().string() + "/");
    EXPECT_EQ(settings.ConfigPath, dir.Path().string() + "/conf.ini");
    EXPECT_FALSE(settings.screenshotButtonShown.has_value());
    EXPECT_FALSE(settings.LogPath.has_value());
}

// The final slash of image_path comes from the file. LogPath was written without one and must not
// gain it.
TEST(ReadSettingsTest, ReadsConfIniBesideTheProgram) {
    TempDir dir;
    WriteBytes(dir.File("conf.ini"),
               "# screenshots\r\nimage_path=/srv/Shots/\r\nscreenshot=no\r\n"
               "log_path = /srv/Logs\r\n");
    const Settings settings = ReadSettings(dir.Path().string());
    EXPECT_EQ(settings.ImagePath, "/SRV/SHOTS/");
    EXPECT_EQ(settings.screenshotButtonShown, false);
    EXPECT_EQ(settings.LogPath, "/SRV/LOGS");
}

TEST(ReadSettingsTest, TheUsersConfIniWhenTheProgramFolderHasNone) {
    TempDir dir;
    const std::string program = dir.File("bin");
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(dir.File("config/tavo-decoder"));
    WriteBytes(dir.File("config/tavo-decoder/conf.ini"),
               "SCREENSHOT=NO\r\nCALLSIGN=qy7klm\r\nLATITUDE=-33.5\r\nLONGITUDE=181\r\n");
    // The variable belongs to the whole process and must be gone before another test calls
    // ReadSettings. The checks before unsetenv are EXPECTs, which carry on after a failure; a
    // failing ASSERT would return early and leave it set.
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    const Settings user = ReadSettings(program);
    EXPECT_EQ(user.ConfigPath, dir.File("config/tavo-decoder/conf.ini"));
    EXPECT_EQ(user.screenshotButtonShown, false);
    EXPECT_FALSE(user.ImagePathSet);
    EXPECT_EQ(user.ImagePath, program + "/");
    EXPECT_EQ(user.Station.callsign, "QY7KLM");
    EXPECT_EQ(user.Station.latitude, -33.5);
    EXPECT_FALSE(user.Station.longitude.has_value());  // out of range

    // One beside the program wins, whatever the user's says.
    WriteBytes(program + "/conf.ini", "IMAGE_PATH=/SHOTS/\r\n");
    // XDG_CONFIG_HOME is still set for this read, so both files are within reach. The empty button
    // and callsign below show that the user's file is replaced as a whole, not merged with this
    // one.
    const Settings beside = ReadSettings(program);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(beside.ConfigPath, program + "/conf.ini");
    EXPECT_TRUE(beside.ImagePathSet);
    EXPECT_FALSE(beside.screenshotButtonShown.has_value());
    EXPECT_FALSE(beside.Station.callsign.has_value());
}

// The name exists but cannot be read as a file. The defaults must come back as if nothing were
// there, without an exception.
TEST(ReadSettingsTest, AFolderNamedConfIniChangesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("conf.ini"));
    const Settings settings = ReadSettings(dir.Path().string());
    EXPECT_EQ(settings.ImagePath, dir.Path().string() + "/");
    EXPECT_FALSE(settings.screenshotButtonShown.has_value());
}

// cutAt may lie beyond the end of tail, as 20 does for the 18 bytes of the last row; that file
// then ends 2 bytes short of the limit.
struct LimitCase {
    const char* name;
    std::string tail;  // the end of a file whose first byte past 1 MiB is tail[cutAt]
    std::size_t cutAt;
    std::optional<std::string> imagePath;  // the suffix of ImagePath, when conf.ini set it
    friend void PrintTo(const LimitCase& row, std::ostream* out) { *out << row.name; }
};

class SettingsLimitTest : public testing::TestWithParam<LimitCase> {};

// The file opens by setting /FIRST/, so a tail line that is left out shows up as that value
// surviving.
TEST_P(SettingsLimitTest, OnlyWholeLinesWithinOneMebibyteApply) {
    constexpr std::size_t kLimit = 1024 * 1024;
    const LimitCase& row = GetParam();
    // Comment lines fill the file up to where the tail begins.
    std::string bytes = "IMAGE_PATH=/FIRST/\r\n";
    const std::size_t tailStart = kLimit - row.cutAt;
    // A filler line is 82 bytes: the hash, 79 dots and CR LF. The 3 bytes held back are the hash
    // and line end of the closing comment line, so the subtraction for its dots cannot drop below
    // zero. The loop stops with at most 85 bytes left to fill.
    while (bytes.size() + 82 + 3 < tailStart)
        bytes += "#" + std::string(79, '.') + "\r\n";
    bytes += "#" + std::string(tailStart - bytes.size() - 3, '.') + "\r\n";
    // The rows depend on the tail starting at exactly this byte, so a miscount ends the test here.
    ASSERT_EQ(bytes.size(), tailStart);
    bytes += row.tail;

    TempDir dir;
    WriteBytes(dir.File("conf.ini"), bytes);
    const Settings settings = ReadSettings(dir.Path().string());
    EXPECT_EQ(settings.ImagePath, row.imagePath.value_or("/FIRST/"));
}

// `IMAGE_PATH=/SHOTS/` is 18 bytes, 20 with CR LF. With cutAt 20 the whole line lies inside the
// limit and the next one starts past it. With 19 the LF falls outside, but the CR has already
// ended the line. With 14 just `IMAGE_PATH=/SH` is inside, and that fragment must not become the
// path.
INSTANTIATE_TEST_SUITE_P(
    Limit, SettingsLimitTest,
    testing::Values(LimitCase{"LineEndingAtTheLimitApplies",
                              "IMAGE_PATH=/SHOTS/\r\nIMAGE_PATH=/LATER/\r\n", 20, "/SHOTS/"},
                    LimitCase{"LimitBetweenCrAndLfApplies",
                              "IMAGE_PATH=/SHOTS/\r\nIMAGE_PATH=/LATER/", 19, "/SHOTS/"},
                    LimitCase{"LineCutAtTheLimitIsLeftOut", "IMAGE_PATH=/SHOTS/LONGER/\r\n", 14,
                              std::nullopt},
                    LimitCase{"FileWithinTheLimitReadWhole", "IMAGE_PATH=/SHOTS/", 20, "/SHOTS/"}),
    testing_support::ParamName{});

struct LookupCase {
    const char* name;
    std::string asked;     // below the scratch folder
    std::string expected;  // below the scratch folder
    friend void PrintTo(const LookupCase& row, std::ostream* out) { *out << row.name; }
};

class FolderLookupTest : public testing::TestWithParam<LookupCase> {};

// Needs a file system that tells case apart; elsewhere the three spellings would be one folder.
TEST_P(FolderLookupTest, FindsFoldersWhateverTheirCase) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Station" / "Shots");
    std::filesystem::create_directories(dir.Path() / "station2");
    // Three spellings of one name: as conf.ini writes it, and two others.
    for (const char* name : {"Shared/LOGS", "Shared/Logs", "Shared/logs"})
        std::filesystem::create_directories(dir.Path() / name);
    // A file spelled as written is no folder to write into.
    WriteBytes(dir.File("Shared/NOTES"), "");
    std::filesystem::create_directories(dir.Path() / "Shared" / "notes");
    const std::string base = dir.Path().string();
    // The scratch folder's own path leads both sides, so it has to come back unchanged as well.
    EXPECT_EQ(MatchFoldersIgnoringCase(base + GetParam().asked), base + GetParam().expected);
}

// What follows the last slash is a file name and keeps its case, so SHOTSTAVO_1.BMP stays although
// a folder Shots exists. Folder names match as a whole: STATION2 finds station2, not Station. Once
// NONE is not found, SHOTS behind it is kept as written too. No folder is spelled lOGS, so LOGS
// wins, as capitals come before small letters in byte order.
INSTANTIATE_TEST_SUITE_P(
    Paths, FolderLookupTest,
    testing::Values(
        LookupCase{"UpperCasedFolders", "/STATION/SHOTS/tavo_1.bmp", "/Station/Shots/tavo_1.bmp"},
        LookupCase{"AsWritten", "/Station/Shots/TAVO.bmp", "/Station/Shots/TAVO.bmp"},
        LookupCase{"FileNameKept", "/STATION/SHOTSTAVO_1.BMP", "/Station/SHOTSTAVO_1.BMP"},
        LookupCase{"MissingFolderKeptFromThereOn", "/STATION/NONE/SHOTS/x.bmp",
                   "/Station/NONE/SHOTS/x.bmp"},
        LookupCase{"OtherFolder", "/STATION2/x.bmp", "/station2/x.bmp"},
        LookupCase{"ExactSpellingWinsOverOthers", "/SHARED/LOGS/x.bmp", "/Shared/LOGS/x.bmp"},
        LookupCase{"ExactSpellingWinsInAnyCase", "/Shared/Logs/x.bmp", "/Shared/Logs/x.bmp"},
        LookupCase{"OtherwiseFirstInByteOrder", "/Shared/lOGS/x.bmp", "/Shared/LOGS/x.bmp"},
        LookupCase{"FileOfTheNameIsPassedOver", "/SHARED/NOTES/x.bmp", "/Shared/notes/x.bmp"}),
    testing_support::ParamName{});

}  // namespace
}  // namespace tavo::settings
