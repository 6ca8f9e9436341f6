#include "receiver/baseband_history.h"

namespace tavo::receiver {

void BasebandHistory::Append(const BasebandFrame& frame) {
    prefix_.push_back(prefix_.back() + std::complex<double>(frame.value));
    tones_.push_back(frame.toneHz);
}

void BasebandHistory::DropBefore(std::int64_t frame) {
    if (frame <= begin_)
        return;
    const auto drop = static_cast<std::ptrdiff_t>(std::min(frame, End()) - begin_);
    // Sums restart from zero at the new first frame, so they never grow without bound.
    const std::complex<double> base = prefix_[static_cast<std::size_t>(drop)];
    prefix_.erase(prefix_.begin(), prefix_.begin() + drop);
    for (auto& sum : prefix_)
        sum -= base;
    tones_.erase(tones_.begin(), tones_.begin() + drop);
    begin_ += drop;
}

}  // namespace tavo::receiver
