/*
 * Runs one audio source at a time and turns each delivery of bytes into mono floats for whoever
 * listens to samplesReady. Start opens the source and connects it, OnReady converts what has
 * arrived, and OnStateChanged ends the capture and reports an error. They share source_ and
 * device_, which Stop sets back to null, so a late call finds nothing to do.
 */
#include "ui/audio_capture.h"

#include <QAudioSource>

#include "ui/audio_samples.h"

namespace tavo::ui {

QString AudioFailureText(int qtAudioError) {
    switch (static_cast<QAudio::Error>(qtAudioError)) {
        case QAudio::OpenError:
            return QStringLiteral("it could not be opened");
        case QAudio::IOError:
            return QStringLiteral("it stopped delivering sound");
        case QAudio::FatalError:
            return QStringLiteral("it is no longer available");
        // Also covers a device that would not start yet reported no error.
        default:
            return QStringLiteral("it failed");
    }
}

AudioCapture::AudioCapture(QObject* parent) : QObject(parent) {}

AudioCapture::~AudioCapture() {
    Stop();
}

QString AudioCapture::Start(const QAudioDevice& device, const QAudioFormat& format) {
    // Starting again replaces the running capture.
    Stop();
    source_ = new QAudioSource(device, format, this);
    // A quarter of a second: room for this thread being held up under load without the
    // sound server dropping samples (40 ms was not enough on a busy machine). The
    // waterfall paces the rows of each delivery itself.
    source_->setBufferSize(format.bytesForDuration(250000));
    connect(source_, &QAudioSource::stateChanged, this, &AudioCapture::OnStateChanged);
    device_ = source_->start();
    if (device_ == nullptr || source_->error() != QAudio::NoError) {
        const QString reason = AudioFailureText(source_->error());
        Stop();
        return reason;
    }
    connect(device_, &QIODevice::readyRead, this, &AudioCapture::OnReady);
    return {};
}

void AudioCapture::Stop() {
    if (source_ == nullptr)
        return;
    // Disconnected first, because stopping changes the source's state and would call
    // OnStateChanged in the middle of this method. The device from start() belongs to the source
    // and goes with it, so its pointer is only cleared.
    source_->disconnect(this);
    source_->stop();
    delete source_;
    source_ = nullptr;
    device_ = nullptr;
}

void AudioCapture::OnReady() {
    if (device_ == nullptr)
        return;
    // Takes all that is waiting; converted_ is cleared but keeps its memory for the next delivery.
    const QByteArray bytes = device_->readAll();
    converted_.clear();
    AppendMonoSamples(source_->format(), bytes.constData(), bytes.size(), converted_);
    if (!converted_.empty())
        emit samplesReady(converted_);
}

void AudioCapture::OnStateChanged() {
    if (source_ == nullptr)
        return;
    // An underrun is no reason to stop. The error is copied here because Stop deletes the source
    // that holds it.
    const QAudio::Error error = source_->error();
    if (error == QAudio::NoError || error == QAudio::UnderrunError)
        return;
    Stop();
    emit failed(AudioFailureText(error));
}

}  // namespace tavo::ui
