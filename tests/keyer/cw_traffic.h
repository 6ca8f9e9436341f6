#pragma once

// Other CW on the band, none of it the beacon: plain English, Q-code exchanges, CQ calls,
// call signs that share letters with ours, and other satellites' plain-text beacons. Seeded
// text for the channel simulator; every line is one over of a station.

#include <cstdint>
#include <string>
#include <vector>

#include "operator_keying.h"

namespace tavo::testing_support {

enum class TrafficKind {
    kPlainEnglish,     // prose and rag-chew sentences
    kQCodes,           // a contest or QSO exchange: RST, QTH, 73
    kCqCalls,          // CQ CQ DE <call> <call> K
    kLookAlikeCalls,   // QZ1SAT, Q20SAT, QZ0SA, QZ0SAS ... each followed by 11 letters
    kSatelliteBeacon,  // another satellite's plain-text telemetry
    kMixed,            // each line of any of the kinds above
};

const char* TrafficKindName(TrafficKind kind);

// `count` lines of traffic of `kind` (none of them beacon lines).
std::vector<ScriptLine> TrafficLines(TrafficKind kind, std::size_t count, std::uint64_t seed);

// Beacon lines for `frames`: "QZ0SAT " and the frame, whole or in groups of three.
std::vector<ScriptLine> BeaconLines(const std::vector<std::string>& frames, bool grouped);

// The beacon lines with `perGap` traffic lines after each: a channel the beacon shares
// with other stations.
std::vector<ScriptLine> Interleave(const std::vector<ScriptLine>& beacon,
                                   const std::vector<ScriptLine>& traffic, std::size_t perGap);

}  // namespace tavo::testing_support
