#pragma once

// The receiver window: a recording, a sound card or a growing log as the source of beacon
// lines, with the waterfall, the lines heard, the receiver's figures and the input level.
// Lines it takes are handed on through linesArrived; the window keeps a log of its own
// of every frame the receiver decodes, one new file per session.

#include <QAudioDevice>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/received_log.h"
#include "ui/reception_worker.h"
#include "upload/frame_submitter.h"
#include "upload/heard_frame_route.h"

class QComboBox;
class QLabel;
class QMediaDevices;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tavo::ui {

class LogFollower;
class SharingStatusLabel;
class WaterfallView;

class ReceiverWindow : public QWidget {
    Q_OBJECT

  public:
    // `logFolder`: where the logs of what is heard go.
    explicit ReceiverWindow(const QString& logFolder, QWidget* parent = nullptr);
    ~ReceiverWindow() override;

    // Each of these ends whatever source ran before and starts a session: with its first
    // line the frame table starts over (sessionStarted), and lines arrive as they are
    // heard or read.
    void OpenRecording(const QString& path);
    void Listen();  // on the input device chosen in the window
    void FollowLog(const QString& path);
    // Ends the source that runs, keeping everything heard so far.
    void Stop();

    bool Busy() const { return source_ != Source::None; }
    // The log being followed; empty when none is.
    QString FollowedLog() const;
    // Shares every frame taken with a known UTC time through a SiDS server from now on,
    // with a line saying how many frames wait and the last problem.
    void EnableSharing(const upload::SubmitSettings& settings);
    // The file the current or last session writes its frames to; empty when none.
    QString ReceivedLogPath() const;
    const WaterfallView* Waterfall() const { return waterfall_; }
    // Frames below this confidence are shown but not taken.
    double MinConfidence() const { return route_.MinConfidence(); }

  signals:
    void sessionStarted();
    void linesArrived(const std::vector<std::string>& lines);
    // A sentence for the main window's status line.
    void statusMessage(const QString& text);
    // The source ended, by itself, through Stop or through a failure.
    void sessionEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    enum class Source { None, Recording, Listening, Following };

    void BuildControls();
    void FillDevices();
    void ClearFigures();
    // Makes the session's received log at its first frame; false when it has none.
    bool OpenReceivedLog();
    void BeginSession(Source source, const QString& what, bool receivedLog);
    void EndSession(const QString& message, bool failure);
    void Tell(const QString& message);
    void HandOn(const std::vector<std::string>& lines);
    void OnFramesHeard(int session, const QList<HeardLine>& frames);
    void OnSpectrum(const SpectrumRows& rows);
    void OnLevel(double peakDbfs);
    void OnProgress(double fraction);
    void OnDevicesChanged();

    QString logFolder_;
    upload::HeardFrameRoute route_;  // the confidence bar, the received log and sharing
    Source source_ = Source::None;
    int session_ = 0;  // numbers the sessions; the worker's news carries the number
    std::unique_ptr<ReceivedLog> receivedLog_;
    std::unique_ptr<upload::FrameSubmitter> submitter_;
    QString receivedLogPath_;
    bool logProblemShown_ = false;
    bool keepsReceivedLog_ = false;
    QString logProblem_;  // why the session has no received log
    qint64 sessionStartMs_ = 0;
    bool tableStarted_ = false;
    QAudioDevice listeningDevice_;

    QThread thread_;
    ReceptionWorker* worker_ = nullptr;  // lives on thread_
    LogFollower* follower_ = nullptr;
    QMediaDevices* devices_ = nullptr;
    QTimer deviceCheck_;

    QComboBox* deviceChoice_ = nullptr;
    QPushButton* listenButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    WaterfallView* waterfall_ = nullptr;
    QLabel* speed_ = nullptr;
    QLabel* tone_ = nullptr;
    QLabel* snr_ = nullptr;
    QLabel* confidence_ = nullptr;
    QProgressBar* level_ = nullptr;
    QPlainTextEdit* heard_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* status_ = nullptr;
    SharingStatusLabel* sharing_ = nullptr;  // shown once sharing is on
};

}  // namespace tavo::ui
