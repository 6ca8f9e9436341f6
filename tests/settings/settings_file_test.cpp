#include "settings/settings_file.h"

#include <gtest/gtest.h>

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

TEST(ReadSettingsTest, WithoutAFileUsesTheProgramsFolder) {
    TempDir dir;
    const Settings settings = ReadSettings(dir.Path().string());
    EXPECT_EQ(settings.ImagePath, dir.Path().string() + "/");
    EXPECT_EQ(settings.ConfigPath, dir.Path().string() + "/conf.ini");
    EXPECT_FALSE(settings.screenshotButtonShown.has_value());
}

TEST(ReadSettingsTest, ReadsConfIniBesideTheProgram) {
    TempDir dir;
    WriteBytes(dir.File("conf.ini"),
               "# screenshots\r\nimage_path=/srv/Shots/\r\nscreenshot=no\r\n");
    const Settings settings = ReadSettings(dir.Path().string());
    EXPECT_EQ(settings.ImagePath, "/SRV/SHOTS/");
    EXPECT_EQ(settings.screenshotButtonShown, false);
}

TEST(ReadSettingsTest, AFolderNamedConfIniChangesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("conf.ini"));
    const Settings settings = ReadSettings(dir.Path().string());
    EXPECT_EQ(settings.ImagePath, dir.Path().string() + "/");
    EXPECT_FALSE(settings.screenshotButtonShown.has_value());
}

struct LookupCase {
    const char* name;
    std::string asked;     // below the scratch folder
    std::string expected;  // below the scratch folder
    friend void PrintTo(const LookupCase& row, std::ostream* out) { *out << row.name; }
};

class FolderLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(FolderLookupTest, FindsFoldersWhateverTheirCase) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Station" / "Shots");
    std::filesystem::create_directories(dir.Path() / "station2");
    const std::string base = dir.Path().string();
    EXPECT_EQ(MatchFoldersIgnoringCase(base + GetParam().asked), base + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderLookupTest,
    testing::Values(
        LookupCase{"UpperCasedFolders", "/STATION/SHOTS/tavo_1.bmp", "/Station/Shots/tavo_1.bmp"},
        LookupCase{"AsWritten", "/Station/Shots/TAVO.bmp", "/Station/Shots/TAVO.bmp"},
        LookupCase{"FileNameKept", "/STATION/SHOTSTAVO_1.BMP", "/Station/SHOTSTAVO_1.BMP"},
        LookupCase{"MissingFolderKeptFromThereOn", "/STATION/NONE/SHOTS/x.bmp",
                   "/Station/NONE/SHOTS/x.bmp"},
        LookupCase{"OtherFolder", "/STATION2/x.bmp", "/station2/x.bmp"}),
    testing_support::ParamName{});

}  // namespace
}  // namespace tavo::settings
