#pragma once

// The two notices a load gives to whoever shows it. The loaders know nothing of
// windows; a load without an observer works all the same.

namespace tavo {

class LoadObserver {
  public:
    virtual ~LoadObserver() = default;

    // A log file is open and its first line is about to be read (file loads only).
    virtual void ReadingBegins() {}

    // The load has ended: the table and the line count are complete.
    virtual void LoadEnded() {}
};

}  // namespace tavo
