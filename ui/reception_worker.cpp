/*
 * Turns samples into decoded frames, waterfall rows and an input level, all sent as signals. A
 * recording is read in a loop that holds the worker's thread, while a sound card delivers blocks
 * as events from a capture thread. Both set up a fresh receiver in BeginSession and share Feed,
 * which sends frames as soon as a block yields them and displays at a slower pace. Each session
 * that runs to its end closes with one finished or failed signal, sent after its last frames.
 */
#include "ui/reception_worker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "core/utc_time.h"
#include "receiver/audio_source.h"
#include "receiver/receiver_timing.h"
#include "receiver/waterfall_spectrum.h"
#include "ui/audio_capture.h"
#include "upload/heard_frame_route.h"

namespace tavo::ui {

namespace {

// Displays are sent at most this often, whatever the rate samples arrive at.
constexpr qint64 kDisplayMs = 50;
// Rows kept for the next display: a recording decodes far faster than real time, and the
// waterfall shows only its latest rows.
constexpr std::size_t kMaxRowsPerDisplay = 48;
// Samples read from a recording at a time: about a third of a second at 48 kHz.
constexpr std::size_t kRecordingBlock = 16384;

// Queued signals copy their arguments through Qt's meta-type system, so these types are registered
// at program start. The constructor names the constant so that it counts as used.
const int kRegistered = [] {
    qRegisterMetaType<tavo::ui::HeardLine>();
    qRegisterMetaType<QList<tavo::ui::HeardLine>>();
    qRegisterMetaType<tavo::ui::SpectrumRows>();
    qRegisterMetaType<std::vector<float>>();
    return 0;
}();

}  // namespace

ReceptionWorker::ReceptionWorker(QObject* parent) : QObject(parent) {
    (void)kRegistered;
}

ReceptionWorker::~ReceptionWorker() {
    if (captureThread_ != nullptr) {
        // The capture's thread ends first; then its object can go from here.
        captureThread_->quit();
        captureThread_->wait();
        delete capture_;
        delete captureThread_;
    }
}

void ReceptionWorker::BeginSession(double sampleRate, std::optional<std::int64_t> startUtcMs) {
    receiver_ = std::make_unique<receiver::CwReceiver>(sampleRate);
    waterfall_ = std::make_unique<receiver::WaterfallSpectrum>(sampleRate);
    startUtcMs_ = startUtcMs;
    pendingRows_.clear();
    peak_ = 0.0f;
    framesSent_ = 0;
}

void ReceptionWorker::Feed(const float* samples, std::size_t count, bool sendDisplay) {
    for (std::size_t i = 0; i < count; ++i)
        peak_ = std::max(peak_, std::abs(samples[i]));
    receiver_->Feed(samples, count);
    waterfall_->Feed(samples, count, pendingRows_);
    // Rows pile up between displays. They are cut to the latest 48 only once there are more than
    // 192, so the front is not erased for every block.
    if (pendingRows_.size() > 4 * kMaxRowsPerDisplay)
        pendingRows_.erase(pendingRows_.begin(),
                           pendingRows_.end() - static_cast<std::ptrdiff_t>(kMaxRowsPerDisplay));
    SendFrames(receiver_->TakeFrames());
    if (sendDisplay)
        SendDisplay();
}

void ReceptionWorker::SendFrames(std::vector<receiver::HeardFrame> frames) {
    if (frames.empty())
        return;
    QList<HeardLine> lines;
    for (receiver::HeardFrame& frame : frames) {
        HeardLine line;
        line.utcMs = upload::FrameUtcMs(startUtcMs_, frame);
        line.frame = std::move(frame);
        lines.append(std::move(line));
    }
    // Counts every frame decoded, whatever its confidence, so the summary can name more frames
    // than the window took.
    framesSent_ += static_cast<int>(lines.size());
    emit framesHeard(session_, lines);
}

void ReceptionWorker::SendDisplay() {
    // The highest sample since the last display, in dB full scale: 0.5 gives about -6.0. The lower
    // bound of 1e-6 turns silence into -120 instead of minus infinity.
    emit levelChanged(20.0 * std::log10(std::max(peak_, 1e-6f)));
    peak_ = 0.0f;
    SpectrumRows rows;
    rows.rowSize = waterfall_->RowSize();
    rows.firstHz = waterfall_->FirstHz();
    rows.binHz = receiver::WaterfallSpectrum::kBinHz;
    rows.toneHz = receiver_->ToneHz();
    // With 100 rows pending this starts at row 52 and sends the last 48, laid end to end in
    // values.
    const std::size_t from =
        pendingRows_.size() > kMaxRowsPerDisplay ? pendingRows_.size() - kMaxRowsPerDisplay : 0;
    for (std::size_t i = from; i < pendingRows_.size(); ++i)
        rows.values.insert(rows.values.end(), pendingRows_[i].begin(), pendingRows_[i].end());
    pendingRows_.clear();
    emit spectrumReady(rows);
}

QString ReceptionWorker::Summary() const {
    const double seconds = receiver_ ? receiver_->SecondsTaken() : 0.0;
    return QStringLiteral("%1 %2 heard in %3 s of audio")
        .arg(framesSent_)
        .arg(framesSent_ == 1 ? QStringLiteral("frame") : QStringLiteral("frames"))
        .arg(seconds, 0, 'f', 1);
}

void ReceptionWorker::DecodeRecording(int session, const QString& path) {
    // Listening ends before session_ changes, so that its last frames and its end go out under
    // their own number.
    StopListening();
    session_ = session;
    // A cancelled number covers that session and those before it: with 5 cancelled, 5 stops and 6
    // runs. The loop tests it before each block, because queued calls are not delivered while it
    // runs.
    const auto cancelled = [this] { return cancelledUpTo_ >= session_; };
    const std::string name = QFile::encodeName(path).toStdString();
    std::string error;
    const std::unique_ptr<receiver::AudioSource> source = receiver::OpenRecording(name, error);
    if (!source) {
        QString reason = QString::fromLocal8Bit(error);
        // libsndfile's "Format not recognised." does not say what would be.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) &&
            !receiver::LooksLikeRecording(file.read(64).toStdString())) {
            reason = QStringLiteral("not a recording this program reads (WAV, FLAC, Ogg Vorbis)");
        }
        emit failed(session_, QStringLiteral("%1: %2").arg(path, reason));
        return;
    }
    BeginSession(source->SampleRate(), StartFromFileName(name));
    const std::int64_t total = source->TotalSamples();
    std::vector<float> block(kRecordingBlock);
    std::int64_t done = 0;
    QElapsedTimer sinceDisplay;
    sinceDisplay.start();
    while (!cancelled()) {
        const std::size_t got = source->Read(block.data(), block.size());
        if (got == 0)
            break;
        done += static_cast<std::int64_t>(got);
        const bool display = sinceDisplay.elapsed() >= kDisplayMs;
        Feed(block.data(), got, display);
        if (display) {
            sinceDisplay.restart();
            // Without a known total no progress is sent from the loop. The cap holds the fraction
            // at 1 if more samples come than the total said.
            if (total > 0)
                emit progressChanged(std::min(1.0, double(done) / double(total)));
        }
    }
    // Finish is not called here, so a cancelled recording adds no frames beyond those already
    // sent.
    if (cancelled()) {
        SendDisplay();
        emit finished(session_, QStringLiteral("Cancelled: ") + Summary());
        return;
    }
    receiver_->Finish();
    SendFrames(receiver_->TakeFrames());
    SendDisplay();
    emit progressChanged(1.0);
    // The loop leaves on 0 samples whatever the cause, so an error is asked for afterwards. Frames
    // decoded before it have already been sent, and the summary counts them.
    if (const std::string readError = source->Error(); !readError.empty()) {
        emit failed(
            session_,
            QStringLiteral("%1: %2; %3").arg(path, QString::fromLocal8Bit(readError), Summary()));
        return;
    }
    emit finished(session_, Summary());
}

void ReceptionWorker::Listen(int session, const QAudioDevice& device) {
    StopListening();
    session_ = session;
    deviceName_ = device.description();
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    if (format.sampleRate() < receiver::kLowestInputRate ||
        format.sampleRate() > receiver::kHighestInputRate) {
        emit failed(session_,
                    QStringLiteral("The input device %1 offers %2 samples a second; the receiver "
                                   "takes %3")
                        .arg(deviceName_)
                        .arg(format.sampleRate())
                        .arg(QString::fromStdString(receiver::InputRateRangeText())));
        return;
    }
    // The thread and the capture are made at first use and kept for later sessions. Testing
    // listening_ in the failure handler ignores news that arrives after listening has ended.
    if (captureThread_ == nullptr) {
        captureThread_ = new QThread;
        captureThread_->setObjectName(QStringLiteral("sound capture"));
        capture_ = new AudioCapture;
        capture_->moveToThread(captureThread_);
        connect(capture_, &AudioCapture::samplesReady, this, &ReceptionWorker::OnSamples);
        connect(capture_, &AudioCapture::failed, this, [this](const QString& reason) {
            if (listening_)
                EndListening(
                    QStringLiteral("The input device %1 stopped: %2").arg(deviceName_, reason));
        });
        captureThread_->start();
    }
    BeginSession(format.sampleRate(), QDateTime::currentMSecsSinceEpoch());
    // An invalid timer makes OnSamples send a display with the first block.
    sinceDisplay_.invalidate();
    QString problem;
    // Waiting for the call keeps the locals captured by reference alive. Blocks sent meanwhile
    // queue up behind this slot and are delivered once listening_ is true.
    QMetaObject::invokeMethod(
        capture_, [&] { problem = capture_->Start(device, format); }, Qt::BlockingQueuedConnection);
    listening_ = true;
    if (!problem.isEmpty())
        EndListening(QStringLiteral("The input device %1 stopped: %2").arg(deviceName_, problem));
}

void ReceptionWorker::OnSamples(const std::vector<float>& samples) {
    if (!listening_)
        return;
    const bool display = !sinceDisplay_.isValid() || sinceDisplay_.elapsed() >= kDisplayMs;
    if (display)
        sinceDisplay_.start();
    Feed(samples.data(), samples.size(), display);
}

void ReceptionWorker::StopListening() {
    if (listening_)
        EndListening(QString());
}

// Clears listening_ first, so blocks and failures still queued are ignored. It must not run on the
// capture's own thread, where the blocking call would deadlock. Once the capture has stopped, the
// receiver is finished and its last frames go out ahead of the signal that ends the session.
void ReceptionWorker::EndListening(const QString& failure) {
    listening_ = false;
    QMetaObject::invokeMethod(capture_, &AudioCapture::Stop, Qt::BlockingQueuedConnection);
    if (receiver_) {
        receiver_->Finish();
        SendFrames(receiver_->TakeFrames());
    }
    if (failure.isEmpty())
        emit finished(session_, Summary());
    else
        emit failed(session_, failure + QStringLiteral("; ") + Summary());
}

}  // namespace tavo::ui
