#pragma once

// How long a sender waits after a failed exchange (no connection, no answer, a 5xx, a
// 429) before it tries again: doubling with each failure in a row, never beyond a limit,
// and at least as long as the server asked for in its Retry-After.

#include <chrono>

namespace tavo::upload {

struct RetryPolicy {
    // Gentle: a server that is restarting is back in about that time.
    std::chrono::milliseconds firstPause{1000};
    // Patient: a server down for hours is still asked about every five minutes.
    std::chrono::milliseconds longestPause{300000};
    // Finite: a run that has decoded everything tries this many times in a row (pauses of
    // 1, 2 and 4 s between), then leaves the rest waiting for the next run. 0: tries until
    // stopped (the window).
    int triesWhenFinishing = 4;
    // Brief: a run that has decoded everything leaves the rest waiting rather than pause
    // longer than this (a long Retry-After).
    std::chrono::milliseconds longestPauseWhenFinishing{30000};
};

// The pause after `failures` (1 or more) failed exchanges in a row: firstPause doubled
// (failures - 1) times, or the server's Retry-After (seconds; < 0 when not given) when
// longer; never more than longestPause.
std::chrono::milliseconds PauseAfter(const RetryPolicy& policy, int failures,
                                     long retryAfterSeconds);

}  // namespace tavo::upload
