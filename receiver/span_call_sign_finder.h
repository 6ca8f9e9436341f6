#pragma once

// Finds the call sign among the envelope's key-down and key-up spans, whatever the
// sender's timing.
//
// The call-sign detector correlates the energy with QZ0SAT's pattern at machine timing; a
// hand or a bug with its own dah/dit ratio and weight, or a speed that wanders, keys the
// pattern too far from that to stand out. Here the recent frames are cut into spans and
// every run of 19 marks is checked as a sender would be read: its 7 shortest marks must be
// the call sign's dots and clearly shorter than the rest, and its 5 longest gaps the call
// sign's letter gaps, clearly longer than the others; the same as reading QZ0SAT as text.
// A run that passes is a hit at its own start and speed.

#include <cstdint>
#include <vector>

#include "receiver/baseband_history.h"
#include "receiver/call_sign_detector.h"
#include "receiver/envelope_spans.h"

namespace tavo::receiver {

// Whether the spans from `at` (a mark, a gap, and so on to the 19th mark, all whole) key
// QZ0SAT by their own lengths, after quiet as long as its letter gaps (unless that quiet is
// the first span, which may be cut short).
bool KeysCallSign(const std::vector<Span>& spans, std::size_t at);

class SpanCallSignFinder {
  public:
    // Looks through the frames `history` holds that were not looked through before, and
    // appends the call signs found (with their fit from `detector`).
    void Scan(const BasebandHistory& history, const CallSignDetector& detector,
              std::vector<CallSignHit>& hits);

  private:
    std::int64_t lastHitStart_ = -1;  // the latest call sign found, not to be found twice
};

}  // namespace tavo::receiver
