#pragma once

// multimon-ng, a generic Morse decoder, as the peer the receiver is measured against: it
// hears the very same samples, writes one running text, and a station cuts that text into
// lines at each call sign for tavo-decode.

#include <filesystem>
#include <string>
#include <vector>

namespace tavo::bench {

// multimon-ng reads raw 16-bit samples at this rate only.
inline constexpr int kPeerRate = 22050;

// True when multimon-ng is installed.
bool HavePeer();

// Runs `command` in a shell and returns what it wrote on standard output.
std::string RunCapture(const std::string& command);

// The frames multimon-ng copies from `samples` (mono, kPeerRate, full scale +-1), in
// order: every line from one call sign to the next that normalises to 11 letters.
// `scratch` is a folder for the raw samples.
std::vector<std::string> PeerFrames(const std::vector<float>& samples,
                                    const std::filesystem::path& scratch);

}  // namespace tavo::bench
