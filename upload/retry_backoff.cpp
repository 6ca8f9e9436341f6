/*
 * Turns a count of failures in a row into a wait, with no state kept between calls.
 */
#include "upload/retry_backoff.h"

#include <algorithm>

namespace tavo::upload {

std::chrono::milliseconds PauseAfter(const RetryPolicy& policy, int failures,
                                     long retryAfterSeconds) {
    std::chrono::milliseconds pause = policy.firstPause;
    // Stopping at the limit keeps large counts from overflowing: by default, 10 failures reach
    // 512000 ms.
    for (int doubled = 1; doubled < failures && pause < policy.longestPause; ++doubled)
        pause *= 2;
    if (retryAfterSeconds > 0)
        pause = std::max<std::chrono::milliseconds>(pause, std::chrono::seconds(retryAfterSeconds));
    return std::min(pause, policy.longestPause);
}

}  // namespace tavo::upload
