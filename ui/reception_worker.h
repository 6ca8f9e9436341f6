#pragma once

// The receiver's worker: it runs on a thread of its own, takes samples from a recording
// or a sound card, feeds them to the CW receiver and the waterfall, and reports what it
// hears and measures through queued signals. Windows never call the receiver directly,
// so nothing it does can hold up their event loop.

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "receiver/cw_receiver.h"

class QThread;

namespace tavo::receiver {
class WaterfallSpectrum;
}

namespace tavo::ui {

class AudioCapture;

// One frame the receiver heard.
struct HeardLine {
    receiver::HeardFrame frame;
    std::optional<std::int64_t> utcMs;  // when its call sign began; empty when unknown
};

// Waterfall rows from the worker: `rows` rows of `rowSize` values in dB (full-scale sine
// at 0 dB), oldest first, the first value at `firstHz`, `binHz` apart; and the tone the
// receiver follows (0 before it found one).
struct SpectrumRows {
    int rowSize = 0;
    double firstHz = 0.0;
    double binHz = 0.0;
    std::vector<float> values;
    double toneHz = 0.0;
};

class ReceptionWorker : public QObject {
    Q_OBJECT

  public:
    explicit ReceptionWorker(QObject* parent = nullptr);
    ~ReceptionWorker() override;

    // These run on the worker's thread: call them through queued invocations.

    // Decodes the recording at `path` to its end, or until Cancel. Frames get UTC times
    // when the file's name holds its start, as SatNOGS names recordings.
    // `session` numbers the request; every signal about it carries that number, so a
    // window can tell late news of an earlier session from the current one.
    void DecodeRecording(int session, const QString& path);
    // Listens to `device` until StopListening or until the device goes away.
    void Listen(int session, const QAudioDevice& device);
    void StopListening();

    // Any thread: asks the recording decode of `session` to stop soon, or not to start
    // when it has not started yet; every session up to it counts as cancelled.
    void Cancel(int session) { cancelledUpTo_ = session; }

  signals:
    void framesHeard(int session, const QList<tavo::ui::HeardLine>& frames);
    void spectrumReady(const tavo::ui::SpectrumRows& rows);
    // Peak input level over the last block, dB full scale.
    void levelChanged(double peakDbfs);
    // Share of a recording decoded, 0 to 1.
    void progressChanged(double fraction);
    // The input ended (end of a recording, cancel, stop): `summary` says what was heard.
    void finished(int session, const QString& summary);
    // The input failed; what was heard before stays reported.
    void failed(int session, const QString& message);

  private:
    void BeginSession(double sampleRate, std::optional<std::int64_t> startUtcMs);
    // Feeds mono samples; sends frames at once and spectra and levels when `sendDisplay`.
    void Feed(const float* samples, std::size_t count, bool sendDisplay);
    void SendFrames(std::vector<receiver::HeardFrame> frames);
    void SendDisplay();
    void OnSamples(const std::vector<float>& samples);
    void EndListening(const QString& failure);
    QString Summary() const;

    std::unique_ptr<receiver::CwReceiver> receiver_;
    std::unique_ptr<receiver::WaterfallSpectrum> waterfall_;
    std::optional<std::int64_t> startUtcMs_;
    std::vector<std::vector<float>> pendingRows_;
    float peak_ = 0.0f;
    int framesSent_ = 0;
    int session_ = 0;
    std::atomic<int> cancelledUpTo_{0};

    // The sound card is read on a thread of its own; samples come here through the queue.
    QThread* captureThread_ = nullptr;
    AudioCapture* capture_ = nullptr;
    bool listening_ = false;
    QString deviceName_;
    QElapsedTimer sinceDisplay_;
};

}  // namespace tavo::ui

Q_DECLARE_METATYPE(tavo::ui::HeardLine)
Q_DECLARE_METATYPE(tavo::ui::SpectrumRows)
