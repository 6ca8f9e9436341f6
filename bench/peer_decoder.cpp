/*
 * Writes the samples to a raw file, has multimon-ng print its text for them, and cuts that text
 * into candidate lines that NormaliseLine and IsFrame then judge. A shell that cannot find the
 * program yields an empty list, just like a pass with nothing heard; HavePeer tells the two apart.
 */
#include "peer_decoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/frame_decoder.h"

namespace tavo::bench {

bool HavePeer() {
    return std::system("command -v multimon-ng >/dev/null 2>&1") == 0;
}

std::string RunCapture(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::vector<std::string> PeerFrames(const std::vector<float>& samples,
                                    const std::filesystem::path& scratch) {
    const std::filesystem::path raw = scratch / "peer.raw";
    {
        // The inner block closes the stream, so the samples are written out before multimon-ng
        // opens the file.
        std::ofstream out(raw, std::ios::binary);
        for (float x : samples) {
            // Clamped before scaling, as 1.2 would give 39320, too large for 16 bits signed. The
            // low byte goes out first: 1.0 becomes 32767, bytes FF 7F.
            const auto v =
                static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
            out.put(static_cast<char>(v & 0xFF));
            out.put(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    const std::string text =
        RunCapture("multimon-ng -q -c -a MORSE_CW -t raw '" + raw.string() + "' 2>/dev/null");
    std::string upper;
    // A line end in its text (it writes one at the end) is a space like any other.
    for (char c : text) {
        upper.push_back(c == '\n' || c == '\r'
                            ? ' '
                            : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    std::vector<std::string> heard;
    std::size_t at = upper.find("QZ0SAT");
    while (at != std::string::npos) {
        // Searching from behind this call sign's 6 characters keeps it from being found again; the
        // last line runs to the text's end.
        const std::size_t next = upper.find("QZ0SAT", at + 6);
        const std::string line =
            upper.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::string normalised = NormaliseLine(line);
        if (IsFrame(normalised))
            heard.push_back(normalised);
        at = next;
    }
    return heard;
}

}  // namespace tavo::bench
