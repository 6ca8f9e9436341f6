/*
 * Runs one source of beacon lines at a time and shows what it brings. A worker on its own thread
 * decodes recordings and the sound card and answers with queued signals, while the log follower
 * lives on the window's thread. BeginSession numbers each session, and news of frames or of an end
 * is dropped when its number is no longer current. Frames pass through the route, which decides
 * whether they are taken, and HandOn passes taken lines on. EndSession reports how a session
 * ended, but a worker session replaced by a new one gets no such report.
 */
#include "ui/receiver_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/utc_time.h"
#include "receiver/cw_receiver.h"
#include "ui/input_device_advice.h"
#include "ui/log_follower.h"
#include "ui/sentence.h"
#include "ui/sharing_status_label.h"
#include "ui/waterfall_view.h"
#include "ui/window_fonts.h"

namespace tavo::ui {

namespace {

// Lines kept in the heard-text box; the received log keeps them all.
constexpr int kHeardLinesShown = 500;
// The level meter's range, dB full scale.
constexpr int kLevelFloorDb = -60;

QString Figure(const char* caption, const QString& value) {
    return QStringLiteral("%1 %2").arg(QLatin1String(caption), value);
}

// One decimal, with no minus sign on a value that rounds to zero ("0.0 dB", not "-0.0 dB").
QString OneDecimal(double value) {
    // Anything that would print as zero becomes a positive zero: -0.04 gives "0.0", while -0.06
    // still gives "-0.1".
    if (std::abs(value) < 0.05)
        value = 0.0;
    return QString::number(value, 'f', 1);
}

QString TimeOfDay(const std::optional<std::int64_t>& utcMs) {
    if (!utcMs)
        return QStringLiteral("--:--:--");
    // Skips 11 characters, as many as a date like 2024-05-01 and one separator take. A shorter
    // stamp would make substr throw.
    return QString::fromStdString(LogStamp(*utcMs).substr(11));
}

}  // namespace

// The controls come first because FillDevices works on the device list, the Listen button and the
// status label that BuildControls makes. The worker has no parent, since Qt refuses to move an
// object with a parent to another thread.
ReceiverWindow::ReceiverWindow(const QString& logFolder, QWidget* parent)
    : QWidget(parent, Qt::Window),
      logFolder_(logFolder),
      worker_(new ReceptionWorker),
      follower_(new LogFollower(this)),
      devices_(new QMediaDevices(this)) {
    setObjectName(QStringLiteral("ReceiverWindow"));
    setWindowTitle(QStringLiteral("TAVO Receiver"));
    setFont(DialogFont());
    BuildControls();
    FillDevices();

    worker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("receiver"));
    thread_.start();
    connect(worker_, &ReceptionWorker::framesHeard, this, &ReceiverWindow::OnFramesHeard);
    connect(worker_, &ReceptionWorker::spectrumReady, this, &ReceiverWindow::OnSpectrum);
    connect(worker_, &ReceptionWorker::levelChanged, this, &ReceiverWindow::OnLevel);
    connect(worker_, &ReceptionWorker::progressChanged, this, &ReceiverWindow::OnProgress);
    // An end counts only for the session still running. When a device is removed, OnDevicesChanged
    // ends the session itself and the number stays the same, so the test of source_ keeps the
    // worker's later end from being reported a second time.
    connect(worker_, &ReceptionWorker::finished, this, [this](int session, const QString& summary) {
        if (session == session_ && source_ != Source::None)
            EndSession(summary, false);
    });
    connect(worker_, &ReceptionWorker::failed, this, [this](int session, const QString& message) {
        if (session == session_ && source_ != Source::None)
            EndSession(message, true);
    });

    connect(follower_, &LogFollower::linesArrived, this, &ReceiverWindow::HandOn);
    connect(follower_, &LogFollower::linesArrived, this,
            [this](const std::vector<std::string>& lines) {
                for (const std::string& line : lines)
                    heard_->appendPlainText(QString::fromLatin1(line));
            });
    connect(follower_, &LogFollower::startedOver, this, [this](const QString& why) {
        heard_->clear();
        tableStarted_ = false;  // the next line starts the table again
        Tell(why);
    });
    connect(follower_, &LogFollower::problem, this, &ReceiverWindow::Tell);
    connect(devices_, &QMediaDevices::audioInputsChanged, this, &ReceiverWindow::OnDevicesChanged);
    // Qt does not always announce a device that goes away (a PulseAudio source unloaded,
    // a USB sound card pulled), and the sound server may move the stream to another
    // source without a word; so the list is also looked at once a second.
    deviceCheck_.setInterval(1000);
    connect(&deviceCheck_, &QTimer::timeout, this, &ReceiverWindow::OnDevicesChanged);
    deviceCheck_.start();
}

// The order matters. The submitter stops first, as its callbacks use this window. Cancel makes a
// running decoding loop leave; without it the blocking call would wait for the whole recording.
// That call runs after everything queued before it and ends listening on the worker's thread. The
// worker is deleted only once its thread has ended, so none of its slots can still be running.
ReceiverWindow::~ReceiverWindow() {
    // What is not sent yet waits in the spool for the next program that shares.
    if (submitter_)
        submitter_->Stop();
    worker_->Cancel(session_);
    QMetaObject::invokeMethod(worker_, &ReceptionWorker::StopListening,
                              Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void ReceiverWindow::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(new QLabel(QStringLiteral("Input device:"), this));
    deviceChoice_ = new QComboBox(this);
    deviceChoice_->setObjectName(QStringLiteral("DeviceChoice"));
    deviceChoice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    deviceChoice_->setMinimumContentsLength(24);
    inputRow->addWidget(deviceChoice_, 1);
    listenButton_ = new QPushButton(QStringLiteral("Listen"), this);
    listenButton_->setObjectName(QStringLiteral("ListenButton"));
    inputRow->addWidget(listenButton_);
    stopButton_ = new QPushButton(QStringLiteral("Stop"), this);
    stopButton_->setObjectName(QStringLiteral("StopButton"));
    stopButton_->setEnabled(false);
    inputRow->addWidget(stopButton_);
    layout->addLayout(inputRow);

    waterfall_ = new WaterfallView(this);
    waterfall_->setObjectName(QStringLiteral("Waterfall"));
    layout->addWidget(waterfall_, 2);

    auto* figures = new QGridLayout;
    const auto figure = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setMinimumWidth(100);
        return label;
    };
    speed_ = figure("SpeedText");
    tone_ = figure("ToneText");
    snr_ = figure("SnrText");
    confidence_ = figure("ConfidenceText");
    figures->addWidget(speed_, 0, 0);
    figures->addWidget(tone_, 0, 1);
    figures->addWidget(snr_, 0, 2);
    figures->addWidget(confidence_, 0, 3);
    level_ = new QProgressBar(this);
    level_->setObjectName(QStringLiteral("LevelMeter"));
    level_->setRange(kLevelFloorDb, 0);
    level_->setValue(kLevelFloorDb);
    level_->setFormat(QStringLiteral("Level %v dBFS"));
    level_->setToolTip(QStringLiteral("Peak input level; keep it below 0 dBFS"));
    figures->addWidget(level_, 1, 0, 1, 4);
    layout->addLayout(figures);

    heard_ = new QPlainTextEdit(this);
    heard_->setObjectName(QStringLiteral("HeardText"));
    heard_->setReadOnly(true);
    heard_->setMaximumBlockCount(kHeardLinesShown);
    heard_->setFont(PasteBoxFont());
    layout->addWidget(heard_, 1);

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    // Counts thousandths of the recording, to which OnProgress scales its fraction; %p shows them
    // as a percentage.
    progress_->setRange(0, 1000);
    progress_->setFormat(QStringLiteral("%p %"));
    progressRow->addWidget(progress_, 1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    progressRow->addWidget(cancelButton_);
    layout->addLayout(progressRow);
    progress_->hide();
    cancelButton_->hide();

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("ReceiverStatus"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    sharing_ = new SharingStatusLabel(this);
    sharing_->hide();
    layout->addWidget(sharing_);

    ClearFigures();

    connect(listenButton_, &QPushButton::clicked, this, &ReceiverWindow::Listen);
    connect(stopButton_, &QPushButton::clicked, this, &ReceiverWindow::Stop);
    connect(cancelButton_, &QPushButton::clicked, this, &ReceiverWindow::Stop);
    resize(640, 520);
}

void ReceiverWindow::ClearFigures() {
    speed_->setText(Figure("Speed", QStringLiteral("-- WPM")));
    tone_->setText(Figure("Tone", QStringLiteral("-- Hz")));
    snr_->setText(Figure("SNR", QStringLiteral("-- dB")));
    confidence_->setText(Figure("Confidence", QStringLiteral("--")));
}

// Refills the list but keeps the choice: the device id, stored as item data, is read before the
// clear and looked up again afterwards. With nothing chosen yet, the system's default input is
// preferred.
void ReceiverWindow::FillDevices() {
    const QByteArray chosen = deviceChoice_->currentData().toByteArray();
    deviceChoice_->clear();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    const QByteArray preferred =
        chosen.isEmpty() ? QMediaDevices::defaultAudioInput().id() : chosen;
    for (const QAudioDevice& device : inputs) {
        deviceChoice_->addItem(device.description(), device.id());
        if (device.id() == preferred)
            deviceChoice_->setCurrentIndex(deviceChoice_->count() - 1);
    }
    // A refill can happen while a session runs, so having a device is not enough to enable the
    // button.
    listenButton_->setEnabled(!inputs.isEmpty() && source_ == Source::None);
    if (inputs.isEmpty()) {
        deviceChoice_->setPlaceholderText(QStringLiteral("no input device"));
        deviceChoice_->setToolTip(NoInputDeviceAdvice());
        if (source_ == Source::None)
            Tell(NoInputDeviceAdvice());
    } else {
        deviceChoice_->setToolTip(QString());
    }
}

// Runs on Qt's signal and once a second from the timer. It compares the ids, in order, with those
// shown and refills only on a difference; refilling each time would reset the list under a user
// who has it open.
void ReceiverWindow::OnDevicesChanged() {
    QList<QByteArray> ids;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        ids.append(device.id());
    QList<QByteArray> shown;
    for (int i = 0; i < deviceChoice_->count(); ++i)
        shown.append(deviceChoice_->itemData(i).toByteArray());
    if (ids != shown)
        FillDevices();
    if (source_ != Source::Listening)
        return;
    if (ids.contains(listeningDevice_.id()))
        return;
    // The device was unplugged: the worker's stream may not notice at once.
    QMetaObject::invokeMethod(worker_, &ReceptionWorker::StopListening, Qt::QueuedConnection);
    // The session ends here without waiting for the worker. The worker's last frames still carry
    // the current number, so OnFramesHeard takes them even after this message.
    EndSession(QStringLiteral("The input device %1 was removed; listening stopped")
                   .arg(listeningDevice_.description()),
               true);
}

QString ReceiverWindow::FollowedLog() const {
    return source_ == Source::Following ? follower_->Path() : QString();
}

QString ReceiverWindow::ReceivedLogPath() const {
    return receivedLogPath_;
}

void ReceiverWindow::Tell(const QString& message) {
    status_->setText(message);
    emit statusMessage(message);
}

// Stop comes first, while source_ and session_ still name the old source. For a recording or a
// sound card it only asks the worker to end, so raising the number afterwards is what makes late
// news be ignored: with session 4 running, the new one is 5, and frames or an end marked 4 are
// dropped.
void ReceiverWindow::BeginSession(Source source, const QString& what, bool receivedLog) {
    Stop();
    source_ = source;
    ++session_;
    heard_->clear();
    waterfall_->Clear();
    ClearFigures();
    level_->setValue(kLevelFloorDb);
    progress_->setValue(0);
    progress_->setVisible(source == Source::Recording);
    cancelButton_->setVisible(source == Source::Recording);
    stopButton_->setEnabled(source != Source::Recording);
    listenButton_->setEnabled(false);
    receivedLog_.reset();
    receivedLogPath_.clear();
    logProblemShown_ = false;
    logProblem_.clear();
    // The received log is made with the session's first frame, so a source that fails or
    // hears nothing leaves no empty file behind; it is named for the session's start.
    keepsReceivedLog_ = receivedLog;
    sessionStartMs_ = QDateTime::currentMSecsSinceEpoch();
    // The route was given a plain pointer to the log just destroyed, so it is cleared before the
    // next frame can use it.
    route_.SetReceivedLog(nullptr);
    tableStarted_ = false;
    Tell(what);
}

// Creation is tried once a session. After a failure logProblemShown_ makes later calls return
// false at once, so neither the attempt nor the message is repeated for each frame.
bool ReceiverWindow::OpenReceivedLog() {
    if (receivedLog_)
        return true;
    if (!keepsReceivedLog_ || logProblemShown_)
        return false;
    std::string error;
    receivedLog_ =
        ReceivedLog::Create(QFile::encodeName(logFolder_).toStdString(), sessionStartMs_, error);
    if (!receivedLog_) {
        logProblemShown_ = true;
        logProblem_ = Sentence(error) + QStringLiteral("; frames go only to the table");
        Tell(logProblem_);
        return false;
    }
    receivedLogPath_ = QFile::decodeName(receivedLog_->Path().c_str());
    Tell(status_->text() + QStringLiteral("; frames go to ") + receivedLogPath_);
    return true;
}

void ReceiverWindow::HandOn(const std::vector<std::string>& lines) {
    // The table starts over with a session's first line, not before: a source that fails
    // or hears nothing leaves what the table held.
    if (!tableStarted_)
        emit sessionStarted();
    tableStarted_ = true;
    emit linesArrived(lines);
}

// Clears source_ first, so that Busy is false for whoever receives the signals sent below. A
// message such as "2 frames heard in 30.0 s of audio" gets "; frames in" and the path added.
// Without a log file, the reason it could not be made is added instead, if there is one.
void ReceiverWindow::EndSession(const QString& message, bool failure) {
    source_ = Source::None;
    progress_->hide();
    cancelButton_->hide();
    stopButton_->setEnabled(false);
    listenButton_->setEnabled(deviceChoice_->count() > 0);
    QString text = message;
    if (!receivedLogPath_.isEmpty()) {
        text += failure ? QStringLiteral("; the frames heard before that are in ")
                        : QStringLiteral("; frames in ");
        text += receivedLogPath_;
    } else if (!logProblem_.isEmpty()) {
        text += QStringLiteral(". ") + logProblem_;
    }
    Tell(text);
    emit sessionEnded();
}

void ReceiverWindow::OpenRecording(const QString& path) {
    BeginSession(Source::Recording, QStringLiteral("Decoding %1").arg(path), true);
    // The lambda carries copies of the number and the path because it runs later on the worker's
    // thread, when session_ may have moved on. A recording still being decoded delays it until
    // that loop sees its cancellation.
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, session = session_, path] { worker->DecodeRecording(session, path); },
        Qt::QueuedConnection);
}

void ReceiverWindow::Listen() {
    const QByteArray id = deviceChoice_->currentData().toByteArray();
    QAudioDevice device;
    // The device is looked up again by id, since the list shown can be out of date until the next
    // check. If it is gone, nothing has been stopped yet and a running session goes on.
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        if (input.id() == id)
            device = input;
    }
    if (device.isNull()) {
        Tell(NoInputDeviceAdvice());
        return;
    }
    BeginSession(Source::Listening, QStringLiteral("Listening to %1").arg(device.description()),
                 true);
    listeningDevice_ = device;
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, session = session_, device] { worker->Listen(session, device); },
        Qt::QueuedConnection);
}

void ReceiverWindow::FollowLog(const QString& path) {
    // No received log is kept, as these lines already come from a log file.
    BeginSession(Source::Following, QStringLiteral("Following %1").arg(path), false);
    follower_->Start(path);
}

// Only a followed log ends within this call. For a recording or a sound card, source_ keeps its
// value until the worker's finished or failed signal leads to EndSession, so Busy can stay true
// for a while after Stop returns.
void ReceiverWindow::Stop() {
    switch (source_) {
        case Source::None:
            return;
        case Source::Recording:
            worker_->Cancel(session_);  // the worker ends the session
            return;
        case Source::Listening:
            QMetaObject::invokeMethod(worker_, &ReceptionWorker::StopListening,
                                      Qt::QueuedConnection);
            return;
        case Source::Following:
            follower_->Stop();
            EndSession(QStringLiteral("Stopped following %1").arg(follower_->Path()), false);
            return;
    }
}

void ReceiverWindow::EnableSharing(const upload::SubmitSettings& settings) {
    // The submitter speaks from its own thread; its words reach the window by its queue.
    sharing_->show();
    // Neither callback may touch a widget directly, so each posts a copy of its text or status to
    // the thread the widgets live on. Qt drops a posted call when its context object is destroyed
    // first.
    submitter_ = std::make_unique<upload::FrameSubmitter>(
        settings,
        [this](const std::string& message) {
            const QString text = Sentence(message);
            QMetaObject::invokeMethod(
                this, [this, text] { Tell(text); }, Qt::QueuedConnection);
        },
        [this](const upload::SharingStatus& status) {
            QMetaObject::invokeMethod(
                sharing_, [this, status] { sharing_->Show(status); }, Qt::QueuedConnection);
        });
    // Set after submitter_ exists, as the lambda uses it without a check. A frame with no UTC time
    // is not submitted.
    route_.SetSharing([this](std::string_view letters, std::optional<std::int64_t> utcMs) {
        if (utcMs)
            submitter_->Submit(upload::BeaconLine(letters), *utcMs);
    });
}

void ReceiverWindow::closeEvent(QCloseEvent* event) {
    // Closing the window ends listening; what was heard stays in the table and the log.
    Stop();
    QWidget::closeEvent(event);
}

// Shows each frame of the current session but passes on only those the route takes. Their lines
// are gathered and handed over in one call; when none was taken HandOn is not called, and the
// table keeps what it held.
void ReceiverWindow::OnFramesHeard(int session, const QList<HeardLine>& frames) {
    if (session != session_)
        return;
    std::vector<std::string> lines;
    for (const HeardLine& heard : frames) {
        const receiver::HeardFrame& frame = heard.frame;
        // The received log is made with the session's first frame taken.
        if (frame.confidence >= MinConfidence() && OpenReceivedLog())
            route_.SetReceivedLog(receivedLog_.get());
        // The log has to be set before this call, or the frame that caused its creation would be
        // missing from it.
        const upload::HeardFrameRoute::Outcome routed = route_.Take(frame, heard.utcMs);
        const std::string& line = routed.line;
        const bool taken = routed.taken;
        heard_->appendPlainText(
            QStringLiteral("%1  %2  %3 WPM  %4 Hz  %5 dB  %6%7")
                .arg(TimeOfDay(heard.utcMs), QString::fromStdString(line))
                .arg(frame.wpm, 0, 'f', 1)
                .arg(frame.toneHz, 0, 'f', 0)
                .arg(OneDecimal(frame.snrDb))
                .arg(frame.confidence, 0, 'f', 2)
                .arg(taken ? QString()
                           : QStringLiteral("  (below %1, not taken)").arg(MinConfidence())));
        speed_->setText(Figure("Speed", QStringLiteral("%1 WPM").arg(frame.wpm, 0, 'f', 1)));
        tone_->setText(Figure("Tone", QStringLiteral("%1 Hz").arg(frame.toneHz, 0, 'f', 0)));
        snr_->setText(Figure("SNR", QStringLiteral("%1 dB").arg(OneDecimal(frame.snrDb))));
        confidence_->setText(Figure("Confidence", QString::number(frame.confidence, 'f', 2)));
        if (!taken)
            continue;
        lines.push_back(line);
        // Told once a session, since a log that cannot be written may fail again with each frame.
        if (!routed.logError.empty() && !logProblemShown_) {
            logProblemShown_ = true;
            Tell(Sentence(routed.logError));
        }
    }
    if (!lines.empty())
        HandOn(lines);
}

void ReceiverWindow::OnSpectrum(const SpectrumRows& rows) {
    // The mark shows where the receiver listens now; the figures are the last frame's.
    waterfall_->AddRows(rows);
}

void ReceiverWindow::OnLevel(double peakDbfs) {
    // Rounded to whole decibels and held within the meter: -6.02 shows as -6, and silence, which
    // the worker sends as -120, shows as -60.
    level_->setValue(std::clamp(static_cast<int>(std::lround(peakDbfs)), kLevelFloorDb, 0));
}

void ReceiverWindow::OnProgress(double fraction) {
    // A fraction of 0.4567 becomes 457 of 1000.
    progress_->setValue(static_cast<int>(std::lround(fraction * 1000.0)));
}

}  // namespace tavo::ui
