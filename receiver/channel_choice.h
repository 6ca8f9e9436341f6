#pragma once

// Which channels of a recording to listen to. A stereo recording may hold the beacon's
// receiver on one side and another receiver's noise on the other; mixing the two would
// add that noise to the beacon's. So the whole recording is looked through first, and
// a channel whose spectrum shows a tone standing out far more clearly than the others' is
// taken alone. Channels alike in that are mixed, as the same signal on both sides is.

#include <string>
#include <vector>

namespace tavo::receiver {

// The weight of each of the `channels` channels of the recording at `path` in its mono
// mix, summing to 1. Equal weights when the recording cannot be looked through.
std::vector<float> ChannelWeights(const std::string& path, int channels);

}  // namespace tavo::receiver
