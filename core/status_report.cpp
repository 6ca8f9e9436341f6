/*
 * Turns the bits of one status word into the fixed array of panel texts. StatusReport fills the
 * slots through small formatters that share no state, each given the word and, except for the
 * mode, a mask; slot 5 stays an empty string.
 */
#include "core/status_report.h"

namespace tavo {

namespace {

bool BitSet(std::int32_t status, std::uint32_t mask) {
    // The cast lets the mask work on the plain bit pattern, also for negative words.
    return (static_cast<std::uint32_t>(status) & mask) != 0;
}

std::string SupplyLine(std::int32_t status, std::uint32_t mask, const char* prefix) {
    return std::string(prefix) + (BitSet(status, mask) ? "OFF" : "ON");
}

std::string ModeLine(std::int32_t status) {
    // The mode is two bits read together: 0x840 leaves 0x40, SAFE, while its 0x800 bit separately
    // turns the 3V3 line OFF.
    const std::uint32_t mode = static_cast<std::uint32_t>(status) & 0xC0u;
    std::string text = "Satellite Mode : ";
    if (mode == 0xC0u)
        return text + "SILENT";
    if (mode == 0x80u)
        return text + "NOMINAL";
    if (mode == 0x40u)
        return text + "SAFE";
    // Only 0 gets here, as the mask leaves four possible values.
    return text + "UNDEFINED: " + std::to_string(mode);
}

// The text for a clear bit comes first; swapped texts would still compile.
std::string FlagLine(std::int32_t status, std::uint32_t mask, const char* clear, const char* set) {
    return BitSet(status, mask) ? set : clear;
}

}  // namespace

std::array<std::string, kStatusTextCount> StatusReport(std::int32_t status) {
    std::array<std::string, kStatusTextCount> texts;
    texts[0] = SupplyLine(status, 0x800, "3V3 Voltage line : ");
    texts[1] = SupplyLine(status, 0x400, "5V Voltage line : ");
    texts[2] = SupplyLine(status, 0x200, "8V Voltage line : ");
    texts[3] = SupplyLine(status, 0x100, "12V Voltage line : ");
    texts[4] = ModeLine(status);
    texts[6] = FlagLine(status, 0x20, "Satellite in eclipse", "Satellite in sunlight");
    texts[7] = FlagLine(status, 0x10, "Battery charging", "Battery not charging");
    texts[8] = FlagLine(status, 0x08, "Input controller fault ", "Input controller nominal ");
    texts[9] = FlagLine(status, 0x04, "Battery set fault", "Battery set nominal");
    texts[10] = FlagLine(status, 0x02, "Battery CHG and DSG FETs are off",
                         "Battery CHG and DSG FETs are on");
    texts[11] = FlagLine(status, 0x01, "no Battery safety faults", "Battery safety fault");
    return texts;
}

}  // namespace tavo
