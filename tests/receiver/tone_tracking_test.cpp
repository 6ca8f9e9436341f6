// The front end must mix every mark of the beacon down at the beacon's tone. Two lines are
// keyed with a pause between them; the tracker that holds the beacon halfway through a line
// must be on its tone at each of the line's key-down moments:
// - from the first: the tracker's wandering before it locked on, or in the word gap before
//   a weak, slow letter, must not pull the marks' tone off;
// - to the last: when a stronger station beside the beacon stops keying while the beacon
//   still sends, the station's tracker, left with nothing but the beacon's skirt near its
//   bins, may follow that skirt, but must not take the beacon's tone with the strength its
//   own tone left it, pushing the beacon's tracker off it; nor may a station a few bins
//   away, whose claim widens over the beacon's tone as its tracker's drift wanders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "channel_simulator.h"
#include "operator_keying.h"
#include "receiver/front_end.h"
#include "receiver/receiver_timing.h"
#include "support/param_name.h"

namespace tavo {
namespace {

namespace sim = testing_support;

constexpr double kRate = 8000.0;
constexpr double kBeaconHz = 1000.0;
// Half a bin of the trackers' spectra: a tracker on the beacon stays within it.
constexpr double kOnToneHz = 8.0;

struct TrackingCase {
    std::string name;
    double wpm;
    double snrDb;  // the beacon's key-down power over the noise in 2500 Hz
    bool station;
    double offsetHz;        // the station from the beacon
    double overBeaconDb;    // the station's key-down power over the beacon's
    double stopsBeforeEnd;  // seconds before the beacon's last key-up; negative: after it
};

void PrintTo(const TrackingCase& row, std::ostream* out) {
    *out << row.name;
}

class ToneTrackingTest : public testing::TestWithParam<TrackingCase> {};

TEST_P(ToneTrackingTest, MixesEveryMarkOfTheBeaconAtItsTone) {
    const TrackingCase& c = GetParam();
    const sim::Keying beacon =
        sim::KeyLines({{"QZ0SAT EVMBZOZFIWZ", true}, {"QZ0SAT IDJWQPLMTRA", true}},
                      sim::OperatorTiming{.wpm = c.wpm}, kRate, 1.5, {0, 3}, 5);
    const double beaconEnd = beacon.lines.back().endSeconds;

    // Both keyed without noise, at one level; the station raised over the beacon and white
    // noise added for the beacon's SNR.
    sim::ChannelSettings beaconChannel;
    beaconChannel.toneHz = kBeaconHz;
    beaconChannel.noise = false;
    sim::SimulatedAudio audio = sim::Simulate(beacon, beaconChannel, 21);
    double peak = 0.0;
    for (float x : audio.samples)
        peak = std::max(peak, double(std::abs(x)));
    const double sigma =
        std::sqrt(peak * peak / 2.0 / std::pow(10.0, c.snrDb / 10.0) / (2500.0 / (kRate / 2.0)));
    std::mt19937_64 random(23);
    std::normal_distribution<double> normal(0.0, sigma);
    for (float& x : audio.samples)
        x += static_cast<float>(normal(random));
    if (c.station) {
        // The station's QSO from the start, cut off where it stops.
        sim::Keying station = sim::KeyLines(sim::TrafficLines(sim::TrafficKind::kMixed, 12, 9),
                                            sim::OperatorTiming{.wpm = 25.0, .jitter = 0.05}, kRate,
                                            0.3, {0, 0.8}, 10);
        station.envelope.resize(beacon.envelope.size(), 0.0f);
        const auto stop = static_cast<std::size_t>((beaconEnd - c.stopsBeforeEnd) * kRate);
        for (std::size_t i = stop; i < station.envelope.size(); ++i)
            station.envelope[i] = 0.0f;
        sim::ChannelSettings stationChannel = beaconChannel;
        stationChannel.toneHz = kBeaconHz + c.offsetHz;
        const sim::SimulatedAudio other = sim::Simulate(station, stationChannel, 22);
        const double stronger = std::pow(10.0, c.overBeaconDb / 20.0);
        for (std::size_t i = 0; i < audio.samples.size(); ++i)
            audio.samples[i] += static_cast<float>(stronger * other.samples[i]);
    }

    receiver::FrontEnd frontEnd(kRate);
    receiver::CandidateFrames frames;
    frontEnd.Feed(audio.samples.data(), audio.samples.size(), frames);
    frontEnd.Finish(frames);

    const auto frameAt = [](double seconds) {
        return static_cast<std::size_t>(seconds / receiver::kFrameSeconds);
    };
    const auto keyDown = [&](std::size_t frame) {
        const auto sample =
            static_cast<std::size_t>((double(frame) + 0.5) * receiver::kFrameSeconds * kRate);
        return sample < beacon.envelope.size() && beacon.envelope[sample] > 0.5f;
    };
    for (const sim::SentLine& line : beacon.lines) {
        // The beacon's tracker: the one on its tone halfway through the line.
        const std::size_t middle = frameAt(0.5 * (line.startSeconds + line.endSeconds));
        int tracker = -1;
        for (int k = 0; k < receiver::kToneCandidates; ++k) {
            const auto& f = frames[static_cast<std::size_t>(k)];
            if (f.size() > middle && std::abs(f[middle].toneHz - kBeaconHz) < kOnToneHz)
                tracker = k;
        }
        ASSERT_GE(tracker, 0) << "no tracker on the beacon halfway through " << line.text;

        const auto& own = frames[static_cast<std::size_t>(tracker)];
        ASSERT_GT(own.size(), frameAt(line.endSeconds));
        for (std::size_t i = frameAt(line.startSeconds); i <= frameAt(line.endSeconds); ++i) {
            if (!keyDown(i))
                continue;
            ASSERT_NEAR(own[i].toneHz, kBeaconHz, kOnToneHz)
                << "at " << double(i) * receiver::kFrameSeconds << " s, " << line.text
                << " keyed from " << line.startSeconds << " to " << line.endSeconds << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tracking, ToneTrackingTest,
    testing::Values(
        // The word gap after the call sign is longer than the tracker's half-second
        // average: it wanders on the noise there, just before the weak letter I.
        TrackingCase{"WeakAndSlowAlone", 10.0, -6.0, false, 0.0, 0.0, 0.0},
        TrackingCase{"EqualStationAt150HzKeyingThrough", 20.0, 6.0, true, 150.0, 0.0, -5.0},
        TrackingCase{"StrongerStationBelowKeyingThrough", 20.0, 6.0, true, -80.0, 6.0, -5.0},
        TrackingCase{"StrongerStationBelowStopsAtTheLastLetter", 20.0, 6.0, true, -80.0, 6.0, 0.3},
        TrackingCase{"StrongerStationBelowStopsAtTheLastMark", 20.0, 6.0, true, -80.0, 6.0, 0.1},
        TrackingCase{"StrongerStationAboveStopsAtTheLastLetter", 20.0, 6.0, true, 80.0, 6.0, 0.3},
        // Three or four bins apart: a claim widened by drift reaches the other tone.
        TrackingCase{"StrongerStation47HzBelowKeyingThrough", 20.0, 6.0, true, -47.0, 6.0, -5.0},
        TrackingCase{"StrongerStation47HzAboveStopsAtTheLastLetter", 20.0, 6.0, true, 47.0, 6.0,
                     0.3},
        TrackingCase{"StrongerStation55HzBelowStopsAtTheLastLetter", 20.0, 6.0, true, -55.0, 6.0,
                     0.3},
        TrackingCase{"StrongerStation62HzBelowStopsAtTheLastMark", 20.0, 6.0, true, -62.0, 6.0,
                     0.1}),
    testing_support::ParamName());

}  // namespace
}  // namespace tavo
