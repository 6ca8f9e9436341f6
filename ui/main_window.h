#pragma once

// The main window: paste box, telemetry and status panels, the channel chart and the
// bottom row with the screenshot button, status line, position text and scroll bar.
// All decoding and loading is done by the FrameLog; the window shows what it holds.

#include <QDate>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/frame_log.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace tavo::ui {

class ChannelChart;
class DecoderApplication;
class ScreenshotExport;
class Info;
class ReceiverWindow;

// Shows the open-file dialog; returns the chosen path, or an empty text on cancel.
// `filters` are Qt name filters, the first one preselected.
using OpenFileChooser = std::function<QString(QWidget* parent, const QStringList& filters)>;

// Shows a message box with an information icon and an OK button, and waits for it.
using MessageBoxShower =
    std::function<void(QWidget* parent, const QString& text, const QString& title)>;

// Today's local date, for the screenshot's file name.
using DateSource = std::function<QDate()>;

class Form1 : public QMainWindow, private LoadObserver {
    Q_OBJECT

  public:
    // Shows what `application` holds (the frame log, the settings); it outlives the
    // window.
    explicit Form1(DecoderApplication& application, QWidget* parent = nullptr);
    ~Form1() override;

    // Replace the open-file dialog, the message box and the clock (tests answer them).
    void SetOpenFileChooser(OpenFileChooser chooser);
    void SetMessageBoxShower(MessageBoxShower shower);
    void SetDateSource(DateSource today);

    DecoderApplication& Application() { return application_; }

    // The window's part of the channel catalogue: names and units of channels 0..7, and
    // the first four value boxes emptied.
    void ShowChannelCaptions();

    // Shows slot `position` of the frame table; a slot the table does not have shows
    // nothing and changes nothing.
    void ShowFrame(int position);

    // Captions the chart panel with channel `channel` (0..8) and, when the last load took
    // any lines, charts that channel over all of them.
    void ShowChannelChart(int channel);

    // Brings the window up to date after a load.
    void FinishLoad();

    // File, Open: asks for a log and loads it.
    void OpenLogFromDialog();

    // Loads the log at `path` as File, Open does once a file was chosen.
    void LoadLog(const QString& path);

    // A file named when the program starts (a file manager's "open with"): a recording
    // goes to the receiver window, anything else is opened as File, Open does.
    void OpenNamedFile(const QString& path);

    // Puts `text` in the status line with its start in view (the whole text is its
    // tooltip).
    void ShowStatus(const QString& text);

    // The file names of the Open dialog's filter, as Qt name filters.
    static QStringList OpenFileFilters();

    // Saves a picture of the client area and has the converter make a PNG of it.
    void SaveScreenshot();

    // Info: shows the about window, opening it when it is not open.
    void ShowInfo();

    // File, Open Recording..., Listen... and Follow Log...: the receiver window, opened
    // when it is not open, with the source the user chose.
    void OpenRecordingFromDialog();
    void ShowListening();
    void FollowLogFromDialog();
    ReceiverWindow* Receiver();

    // Frames arriving one by one: the table starts over, then grows line by line (8-bit
    // text). The view follows the newest line unless the user moved away from the end.
    void BeginArrivals();
    void TakeArrivedLines(const std::vector<std::string>& lines);

    static QStringList RecordingFileFilters();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void BuildMenu();
    void ApplySettings();
    void OnScrollValueChanged(int value);
    void OnChannelChosen(int channel);
    void OnPasteBoxChanged();
    int CheckedChannel() const;

    // LoadObserver
    void ReadingBegins() override;
    void LoadEnded() override;

    DecoderApplication& application_;
    FrameLog& log_;
    OpenFileChooser openFileChooser_;
    MessageBoxShower messageBoxShower_;
    DateSource today_;
    QString logPath_;
    ScreenshotExport* screenshotExport_ = nullptr;
    QPointer<Info> info_;
    QPointer<ReceiverWindow> receiver_;
    bool tableFullShown_ = false;
    QString pasteNotice_;  // what a paste load last put in the status line
    bool waitCursorShown_ = false;

    QPlainTextEdit* text8_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    QGroupBox* frame3_ = nullptr;
    QPushButton* command1_ = nullptr;
    QLineEdit* text7_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QScrollBar* hScroll1_ = nullptr;
    QLabel* picture2_ = nullptr;
    ChannelChart* msChart1_ = nullptr;
    std::array<QRadioButton*, 8> option1_{};
    std::array<QLabel*, 8> label1_{};
    std::array<QLineEdit*, 8> text1_{};
    std::array<QLabel*, 8> label2_{};
    std::array<QLabel*, 12> label3_{};  // no Label3(5)
    QAction* menuFileOpen_ = nullptr;
    QAction* menuFileExit_ = nullptr;
    QAction* menuFileRecording_ = nullptr;
    QAction* menuFileListen_ = nullptr;
    QAction* menuFileFollow_ = nullptr;
    QAction* mnuInfo_ = nullptr;
};

}  // namespace tavo::ui
