#pragma once

// Takes the sound card's samples on a thread of its own and hands them on as mono
// floats. Capturing apart from decoding means a burst of decoding work (a frame being
// read) never leaves the sound card's buffer unread: no sample is lost however long
// the receiver takes now and then.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <QString>
#include <vector>

class QAudioSource;
class QIODevice;

namespace tavo::ui {

class AudioCapture : public QObject {
    Q_OBJECT

  public:
    explicit AudioCapture(QObject* parent = nullptr);
    ~AudioCapture() override;

    // On the capture's thread. Starts taking samples from `device` in `format`; returns
    // an empty text, or why it could not start.
    QString Start(const QAudioDevice& device, const QAudioFormat& format);
    void Stop();

  signals:
    // The next mono samples, full scale +-1, in the order they were taken.
    void samplesReady(const std::vector<float>& samples);
    // The device stopped delivering: unplugged, taken away, failed.
    void failed(const QString& reason);

  private:
    void OnReady();
    void OnStateChanged();

    QAudioSource* source_ = nullptr;
    QIODevice* device_ = nullptr;
    std::vector<float> converted_;
};

// Why an audio device stopped, in words for the user.
QString AudioFailureText(int qtAudioError);

}  // namespace tavo::ui
