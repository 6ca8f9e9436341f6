/*
 * Checks the texts that StatusReport gives for a status word, compared exactly and index by index.
 * Each row of the table pairs one word with its full set of texts, and the one parameterised test
 * runs once per row. Read together, the rows tie bits of the word to texts, show the mode being
 * read from two bits as one value, and require that bits above 0x800 change nothing.
 */
#include "core/status_report.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/param_name.h"

namespace tavo {
namespace {

struct ReportCase {
    const char* name;
    std::int32_t status;
    // In the order StatusReport returns them, trailing spaces included. A row with too many texts
    // does not compile, but one with too few does and leaves null pointers at its end, so a larger
    // kStatusTextCount needs a new entry in every row.
    std::array<const char*, kStatusTextCount> texts;
    // googletest finds this by argument-dependent lookup and shows a failing row by its name
    // instead of dumping the bytes of the struct.
    friend void PrintTo(const ReportCase& row, std::ostream* out) { *out << row.name; }
};

class StatusReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(StatusReportTest, GivesEveryTextExactly) {
    const auto texts = StatusReport(GetParam().status);
    for (std::size_t i = 0; i < kStatusTextCount; ++i) {
        // EXPECT rather than ASSERT lets the loop go on, so one run lists each wrong text with its
        // index.
        EXPECT_EQ(texts[i], GetParam().texts[i]) << "index " << i;
    }
}

// A set supply bit means OFF: 0x800 for 3V3, 0x100 for 12V, and 0x600 turns 5V and 8V off
// together. The bits 0xC0 give the mode: 0x40 SAFE, 0x80 NOMINAL, 0xC0 SILENT. 402 is 0x192, or
// 0x100 + 0x80 + 0x10 + 0x02: 12V off, NOMINAL, not charging, FETs on. The low 16 bits of -30448
// are 0x8910, so 0x800, 0x100 and 0x10 count while 0x8000 does not. -1 & ~0xFFF sets each bit from
// 0x1000 up and must read like zero.
INSTANTIATE_TEST_SUITE_P(
    Words, StatusReportTest,
    testing::Values(
        ReportCase{
            "Zero",
            0,
            {"3V3 Voltage line : ON", "5V Voltage line : ON", "8V Voltage line : ON",
             "12V Voltage line : ON", "Satellite Mode : UNDEFINED: 0", "", "Satellite in eclipse",
             "Battery charging", "Input controller fault ", "Battery set fault",
             "Battery CHG and DSG FETs are off", "no Battery safety faults"}},
        ReportCase{
            "Hex123",
            291,
            {"3V3 Voltage line : ON", "5V Voltage line : ON", "8V Voltage line : ON",
             "12V Voltage line : OFF", "Satellite Mode : UNDEFINED: 0", "", "Satellite in sunlight",
             "Battery charging", "Input controller fault ", "Battery set fault",
             "Battery CHG and DSG FETs are on", "Battery safety fault"}},
        ReportCase{
            "Hex192Nominal",
            402,
            {"3V3 Voltage line : ON", "5V Voltage line : ON", "8V Voltage line : ON",
             "12V Voltage line : OFF", "Satellite Mode : NOMINAL", "", "Satellite in eclipse",
             "Battery not charging", "Input controller fault ", "Battery set fault",
             "Battery CHG and DSG FETs are on", "no Battery safety faults"}},
        ReportCase{"HexC0Silent",
                   192,
                   {"3V3 Voltage line : ON", "5V Voltage line : ON", "8V Voltage line : ON",
                    "12V Voltage line : ON", "Satellite Mode : SILENT", "", "Satellite in eclipse",
                    "Battery charging", "Input controller fault ", "Battery set fault",
                    "Battery CHG and DSG FETs are off", "no Battery safety faults"}},
        ReportCase{"Hex4CSafeAndNominalFlags",
                   0x4C,
                   {"3V3 Voltage line : ON", "5V Voltage line : ON", "8V Voltage line : ON",
                    "12V Voltage line : ON", "Satellite Mode : SAFE", "", "Satellite in eclipse",
                    "Battery charging", "Input controller nominal ", "Battery set nominal",
                    "Battery CHG and DSG FETs are off", "no Battery safety faults"}},
        ReportCase{
            "Hex800Only3V3Off",
            2048,
            {"3V3 Voltage line : OFF", "5V Voltage line : ON", "8V Voltage line : ON",
             "12V Voltage line : ON", "Satellite Mode : UNDEFINED: 0", "", "Satellite in eclipse",
             "Battery charging", "Input controller fault ", "Battery set fault",
             "Battery CHG and DSG FETs are off", "no Battery safety faults"}},
        ReportCase{
            "Hex600FiveAndEightVolt",
            0x600,
            {"3V3 Voltage line : ON", "5V Voltage line : OFF", "8V Voltage line : OFF",
             "12V Voltage line : ON", "Satellite Mode : UNDEFINED: 0", "", "Satellite in eclipse",
             "Battery charging", "Input controller fault ", "Battery set fault",
             "Battery CHG and DSG FETs are off", "no Battery safety faults"}},
        ReportCase{
            "NegativeWordReadAsTwosComplement",
            -30448,
            {"3V3 Voltage line : OFF", "5V Voltage line : ON", "8V Voltage line : ON",
             "12V Voltage line : OFF", "Satellite Mode : UNDEFINED: 0", "", "Satellite in eclipse",
             "Battery not charging", "Input controller fault ", "Battery set fault",
             "Battery CHG and DSG FETs are off", "no Battery safety faults"}},
        ReportCase{
            "BitsAbove800Ignored",
            -1 & ~0xFFF,
            {"3V3 Voltage line : ON", "5V Voltage line : ON", "8V Voltage line : ON",
             "12V Voltage line : ON", "Satellite Mode : UNDEFINED: 0", "", "Satellite in eclipse",
             "Battery charging", "Input controller fault ", "Battery set fault",
             "Battery CHG and DSG FETs are off", "no Battery safety faults"}}),
    testing_support::ParamName{});

}  // namespace
}  // namespace tavo
