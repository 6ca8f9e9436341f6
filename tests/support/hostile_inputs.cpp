/*
 * Creates the awkward inputs on disk, one kind per call, and hands back the path to open. The
 * kind's name doubles as the file name, so different kinds can share one folder without clashing.
 * For the missing kind the path is returned with nothing created.
 */
#include "support/hostile_inputs.h"

#include <filesystem>
#include <fstream>

namespace tavo::testing_support {

namespace {

// Writes one block of 1 MiB over and over, so 24 MiB of content never sits in memory; the last
// write may be shorter.
void WriteRepeated(std::ofstream& out, char byte, std::size_t count) {
    const std::string block(1024 * 1024, byte);
    for (std::size_t left = count; left > 0;) {
        const std::size_t now = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(now));
        left -= now;
    }
}

}  // namespace

const char* HostileInputName(HostileInput kind) {
    switch (kind) {
        case HostileInput::kFolder:
            return "Folder";
        case HostileInput::kMissing:
            return "Missing";
        case HostileInput::kNulBytes:
            return "NulBytes";
        case HostileInput::kNoLineEnd:
            return "NoLineEnd";
        case HostileInput::kManyShortLines:
            return "ManyShortLines";
        case HostileInput::kHugeLine:
            return "HugeLine";
    }
    return "?";
}

std::string MakeHostileInput(HostileInput kind, const TempDir& dir) {
    const std::string path = dir.File(std::string(HostileInputName(kind)) + ".txt");
    if (kind == HostileInput::kFolder) {
        std::filesystem::create_directory(path);
        return path;
    }
    if (kind == HostileInput::kMissing)
        return path;
    // Binary mode, so that line ends and NUL bytes reach the disk exactly as written.
    std::ofstream out(path, std::ios::binary);
    switch (kind) {
        case HostileInput::kNulBytes:
            WriteRepeated(out, '\0', kHostileNulBytes);
            break;
        case HostileInput::kNoLineEnd:
            WriteRepeated(out, 'A', kHostileNoLineEndBytes);
            break;
        case HostileInput::kManyShortLines: {
            std::string block;
            for (int i = 0; i < 1000; ++i)
                block += std::string(kHostileFrameLine) + "\n";
            // 1,000,000 lines make 1000 rounds of a 1000-line block. A count that is no multiple
            // of 1000 would be rounded down.
            for (std::size_t i = 0; i < kHostileShortLines / 1000; ++i)
                out << block;
            break;
        }
        case HostileInput::kHugeLine:
            WriteRepeated(out, 'x', kHostileHugeLineBytes);
            out << "\r\n" << kHostileFrameLine << "\r\n";
            break;
        // The folder and missing kinds have already returned above.
        default:
            break;
    }
    return path;
}

}  // namespace tavo::testing_support
