#pragma once

// Baseband frames for the receiver's readers, made from a fuzzer's bytes: a call sign and
// text keyed at a speed, strength, jitter and tone offset the bytes give (or frames taken
// from the bytes themselves), in noise, and what the readers are told of them (where the
// call sign starts, its unit, its strength), a little off as the detector may be.
//
// Input: [mode: bit 0 input ended, bit 1 frames from the bytes, bit 2 no call sign before
// the text, bit 3 frames held only from the call-sign reading's first; bits 4-7 the
// fuzzer's own] [noise seed] [speed] [unit SNR keyed] [unit SNR told] [unit error] [start
// error] [quiet units after in bits 0-4; bits 5-7 the fuzzer's own] [tone offset] [jitter]
// then one byte per character keyed after the call sign, up to kMaxTextCharacters (letters,
// digits, spaces); or, with bit 1, two bytes per frame (in-phase, quadrature: signed, full
// scale the keyed strength), up to kMaxByteFrames. Under the sanitizers a reading costs in
// proportion to the frames after the call sign: the text keyed after it is kept to a frame's
// letters and one more, and the quiet after it to 31 units.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "receiver/baseband_history.h"

namespace tavo::fuzzing {

// Bytes before the text or the frames.
inline constexpr std::size_t kFramesHeader = 10;

// Baseband frames for the readers, and what the readers are told about them.
struct ReaderInput {
    std::vector<std::complex<float>> frames;  // noise-normalised, from frame 0
    std::int64_t start = 0;                   // the call sign's first key-down, as told
    double unit = 0.0;                        // frames per unit, as told
    double unitSnr = 0.0;
    bool inputEnded = false;
    bool fromReadingBegin = false;  // frames before the call-sign reading's first are dropped
};

// Needs at least kFramesHeader bytes.
ReaderInput ReaderInputOf(const std::uint8_t* data, std::size_t size);

// The frames [0, end) in a history that holds them from `begin`. A copy is returned: its
// buffers are exactly as large as the frames, so a read past the last is caught by ASan.
receiver::BasebandHistory HistoryOf(const std::vector<std::complex<float>>& frames,
                                    std::int64_t begin, std::int64_t end);

// All the frames, held from the call-sign reading's first where the input says so.
receiver::BasebandHistory LineHistoryOf(const ReaderInput& in);

// A frame as every reader must give it: 11 letters A to Z and a confidence from 0 to 1.
bool IsFrame(const std::string& letters, double confidence);

}  // namespace tavo::fuzzing
