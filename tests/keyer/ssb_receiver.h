#pragma once

// What an SSB receiver does to its audio after the mixer: the crystal filter's 300 to
// 2700 Hz pass band, and an AGC that pulls the gain down at once on a loud sound and lets
// it back up slowly, so that clicks, crashes and the beacon's own keying make it pump.

#include <vector>

namespace tavo::testing_support {

// 4th-order Butterworth high-pass at 300 Hz and low-pass at 2700 Hz, in place.
void SsbFilter(std::vector<float>& samples, double sampleRate);

struct AgcSettings {
    double attackSeconds = 0.002;  // a fast attack: receivers catch a click in ms
    double releaseSeconds = 0.4;   // "fast" AGC on SSB rigs: 0.1 to 0.5 s, so it pumps
    double targetLevel = 0.3;      // output peak it holds
    double maxGainDb = 40.0;       // the gain it reaches in silence
};

// Runs the AGC over `samples` in place.
void Agc(std::vector<float>& samples, double sampleRate, const AgcSettings& settings);

}  // namespace tavo::testing_support
