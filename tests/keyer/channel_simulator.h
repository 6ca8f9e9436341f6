#pragma once

// The channel between the satellite's keyer and the station's sound card, for a pass on a
// 2 m / 70 cm SSB receiver: the beacon's tone with the pass's Doppler curve and the
// operator's retuning, transmitter chirp and fading; other stations, carriers, ignition
// clicks and static crashes beside it; white noise for the SNR; the receiver's SSB filter
// and AGC; and a stereo file whose second channel holds another receiver's noise. Seeded.
//
// SNR: the beacon's key-down tone power (at fading gain 1) over the noise power in
// 2500 Hz, before the SSB filter, as the receiver reports it.

#include <cstdint>
#include <vector>

#include "cw_traffic.h"
#include "fading.h"
#include "operator_keying.h"
#include "ssb_receiver.h"

namespace tavo::testing_support {

// A steady carrier: a birdie of the receiver, a neighbour's unmodulated signal.
struct Carrier {
    double offsetHz = 50.0;  // from the beacon's tone
    double powerDb = 0.0;    // over the beacon's key-down power
};

// Another CW station on the passband, keying its own traffic.
struct SecondStation {
    bool present = false;
    double offsetHz = 150.0;  // a crowded band puts the next QSO 80 to 300 Hz away
    double powerDb = 0.0;     // ground stations are often as strong as a satellite or more
    OperatorTiming timing{.wpm = 25.0, .jitter = 0.05};
    TrafficKind kind = TrafficKind::kMixed;
};

struct ChannelSettings {
    double toneHz = 1000.0;  // the beacon's audio tone at the start, before Doppler
    bool noise = true;
    double snrDb = 0.0;
    FadingSettings fading;
    // Chirp: a crystal oscillator pulled by the keyed stage starts `chirpHz` off and
    // settles with time constant `chirpSeconds` after each key-down.
    double chirpHz = 0.0;
    double chirpSeconds = 0.03;
    // Doppler S-curve: from +swing to -swing over `passSeconds`, steepest at the middle
    // (a pass of closest approach a seventh of the visible arc). +-3.3 kHz is the whole
    // Doppler of a low orbit on 2 m; 15 minutes a high pass. The operator retunes by
    // `retuneStepHz` whenever the tone has moved half a step, so the tone jumps back.
    double dopplerSwingHz = 0.0;
    double passSeconds = 900.0;
    double retuneStepHz = 1500.0;
    std::vector<Carrier> carriers;
    SecondStation station;
    // Ignition clicks: a petrol engine nearby sparks 20 to 60 times a second; each click
    // peaks at `clickLevel` times the beacon's amplitude.
    double clicksPerSecond = 0.0;
    double clickLevel = 10.0;
    // Static crashes: bursts of noise decaying over about 50 ms at random times (a
    // thunderstorm's or a switching supply's), peaking at `crashLevel` times the beacon.
    double crashesPerSecond = 0.0;
    double crashLevel = 5.0;
    bool ssbFilter = false;
    bool agc = false;
    AgcSettings agcSettings;
    // Stereo: a second channel with another receiver's white noise, `otherNoiseDb` above
    // this one's, and none of the beacon; on the left when `beaconOnRight`.
    bool stereo = false;
    double otherNoiseDb = 3.0;
    bool beaconOnRight = false;
};

struct SimulatedAudio {
    double sampleRate = 0.0;
    int channels = 1;
    std::vector<float> samples;   // interleaved when stereo, full scale +-1
    std::vector<SentLine> lines;  // what the beacon's transmitter sent (traffic too)
};

// Carries `keying` (the beacon's transmitter) through the channel.
SimulatedAudio Simulate(const Keying& keying, const ChannelSettings& settings, std::uint64_t seed);

}  // namespace tavo::testing_support
