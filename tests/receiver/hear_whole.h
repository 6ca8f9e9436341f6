#pragma once

// The receiver's frames for a whole input fed in one block, the input then ended.

#include <vector>

#include "receiver/cw_receiver.h"

namespace tavo::testing_support {

inline std::vector<receiver::HeardFrame> Hear(const std::vector<float>& samples, double rate) {
    receiver::CwReceiver receiver(rate);
    receiver.Feed(samples.data(), samples.size());
    receiver.Finish();
    return receiver.TakeFrames();
}

}  // namespace tavo::testing_support
