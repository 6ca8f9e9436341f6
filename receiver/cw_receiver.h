#pragma once

// The TAVO beacon receiver: audio samples in, beacon frames out.
//
// It finds the tone by itself and follows its drift, finds the call sign and the keying
// speed with it, and reads the 11 letters after each call sign as one sequence. It works
// as a stream: memory stays the same however long the input, and a frame comes out about
// a second after its last letter. Feeding the same samples in blocks of any size gives
// the same frames.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavo::receiver {

// One frame heard, with what the receiver measured.
struct HeardFrame {
    std::string letters;        // the 11 letters, A to Z
    double startSeconds = 0.0;  // from the first sample to the call sign's first key-down
    double endSeconds = 0.0;    // from the first sample to the frame's last key-up
    double toneHz = 0.0;
    double wpm = 0.0;
    double snrDb = 0.0;       // key-down tone power over noise in 2500 Hz
    double confidence = 0.0;  // probability that every letter is right, 0 to 1
};

// Frames below this confidence are not worth passing on by default.
inline constexpr double kDefaultMinConfidence = 0.9;

// A reading less likely right than this is taken as no call sign at all and gives no
// frame: with several tones searched, a station beside the beacon, or the beacon heard
// off its tone, is read now and then.
inline constexpr double kLeastFrameConfidence = 0.5;

class CwReceiver {
  public:
    // `sampleRate`: samples per second of the input, 8000 to 96000.
    explicit CwReceiver(double sampleRate);
    ~CwReceiver();
    CwReceiver(const CwReceiver&) = delete;
    CwReceiver& operator=(const CwReceiver&) = delete;

    // Takes the next mono samples, full scale +-1.
    void Feed(const float* samples, std::size_t count);

    // The input has ended: frames still being read are finished.
    void Finish();

    // The frames decoded since the last call, in the order they were sent, with any
    // confidence from kLeastFrameConfidence up.
    std::vector<HeardFrame> TakeFrames();

    // Seconds of input taken so far.
    double SecondsTaken() const;

    // The tone the receiver follows, Hz, as of about half a second before the latest
    // input; 0 before it has settled on one. Once that tone is gone it stays where the
    // tone was last heard clearly.
    double ToneHz() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavo::receiver
