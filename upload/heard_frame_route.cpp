/*
 * Builds a heard frame's beacon line and, when its confidence reaches minConfidence_, passes the
 * frame to the log and then to share_, each of them optional.
 */
#include "upload/heard_frame_route.h"

#include <cmath>

#include "core/beacon_call_sign.h"
#include "core/received_log.h"

namespace tavo::upload {

std::string BeaconLine(std::string_view letters) {
    std::string line(kBeaconCallSign);
    line += ' ';
    line += letters;
    return line;
}

std::optional<std::int64_t> FrameUtcMs(std::optional<std::int64_t> startUtcMs,
                                       const receiver::HeardFrame& frame) {
    if (!startUtcMs)
        return std::nullopt;
    // Rounds to the nearest millisecond: start 1000 and 1.2346 s give 2235.
    return *startUtcMs + std::llround(frame.startSeconds * 1000.0);
}

HeardFrameRoute::Outcome HeardFrameRoute::Take(const receiver::HeardFrame& frame,
                                               std::optional<std::int64_t> utcMs) {
    Outcome outcome;
    outcome.line = BeaconLine(frame.letters);
    outcome.taken = frame.confidence >= minConfidence_;
    if (!outcome.taken)
        return outcome;
    if (log_ != nullptr)
        log_->Append(utcMs, outcome.line, outcome.logError);
    // Called whatever Append left in logError, and with the bare letters, not the full line.
    if (share_)
        share_(frame.letters, utcMs);
    return outcome;
}

}  // namespace tavo::upload
