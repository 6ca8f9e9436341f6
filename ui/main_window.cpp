#include "ui/main_window.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <algorithm>

#include "core/received_log.h"
#include "core/status_report.h"
#include "receiver/audio_source.h"
#include "ui/about_window.h"
#include "ui/channel_chart.h"
#include "ui/decoder_application.h"
#include "ui/latin1_text.h"
#include "ui/receiver_window.h"
#include "ui/screenshot_export.h"
#include "ui/sentence.h"
#include "ui/twips.h"
#include "ui/value_text.h"
#include "ui/window_fonts.h"
#include "upload/sids_client.h"

namespace tavo::ui {

namespace {

constexpr QColor kWhite(0xFF, 0xFF, 0xFF);
constexpr QColor kLightYellow(0xFF, 0xFF, 0xC0);
constexpr QColor kPasteBoxGrey(0xF0, 0xF0, 0xF0);
// System colour 15, the face of buttons and dialogs, as the standard scheme has it; the
// screenshot's transparent colour (240, 240, 240) expects it (Qt's own grey is 239).
constexpr QColor kButtonFace(0xF0, 0xF0, 0xF0);

QString IndexedName(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

template <class Widget>
Widget* Place(Widget* widget, const QString& name, const QRect& geometry) {
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    // Group frames show their caption in bold; what they hold keeps the normal face.
    widget->setFont(DialogFont());
    return widget;
}

QString TrimTrailingSpaces(QString text) {
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QString DefaultOpenFileChooser(QWidget* parent, const QStringList& filters) {
    QString selected = filters.value(0);
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        filters.join(QStringLiteral(";;")), &selected,
                                        QFileDialog::HideNameFilterDetails);
}

void DefaultMessageBoxShower(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.exec();
}

// The widest position text a table of the largest size can give.
constexpr char kWidestPositionText[] = "#32767 / 32767";

// The position box keeps its right edge beside the scroll bar and grows to the left as
// far as its widest text needs; the status line before it gives up that room.
void FitPositionBox(QLineEdit* position, QLineEdit* status) {
    // A line edit keeps 2 pixels free on either side of its text, and one for the caret.
    constexpr int kTextMargins = 2 * 2 + 1;
    const int needed =
        position->fontMetrics().horizontalAdvance(QLatin1String(kWidestPositionText)) +
        kTextMargins;
    QRect box = position->geometry();
    if (needed <= box.width())
        return;
    box.setLeft(box.right() + 1 - needed);
    position->setGeometry(box);
    QRect line = status->geometry();
    line.setRight(std::min(line.right(), box.left() - 1));
    status->setGeometry(line);
}

}  // namespace

Form1::Form1(DecoderApplication& application, QWidget* parent)
    : QMainWindow(parent),
      application_(application),
      log_(application.Log()),
      openFileChooser_(DefaultOpenFileChooser),
      messageBoxShower_(DefaultMessageBoxShower),
      today_([] { return QDate::currentDate(); }),
      screenshotExport_(new ScreenshotExport(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TAVO CW Telemetry Decoder (QY7KLM)"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());
    setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    QPalette face = palette();
    face.setColor(QPalette::Window, kButtonFace);
    face.setColor(QPalette::Button, kButtonFace);
    setPalette(face);
    BuildControls();
    BuildMenu();
    // Fixed size: the client area below the menu bar is 722 x 574, whatever the platform.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();

    // The load event: the catalogue and its captions, then the settings. The screenshot
    // canvas needs no set-up: it is hidden from the start and keeps what it is given.
    log_.InitChannels();
    ShowChannelCaptions();
    ApplySettings();

    connect(screenshotExport_, &ScreenshotExport::statusChanged, this, &Form1::ShowStatus);
    connect(screenshotExport_, &ScreenshotExport::converterMissing, this, [this] {
        messageBoxShower_(this, QStringLiteral("nconvert.exe not found"), QStringLiteral("Error"));
    });

    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));
}

Form1::~Form1() {
    // The about and receiver windows have no owner; they end with the program.
    delete info_;
    delete receiver_;
}

void Form1::SetOpenFileChooser(OpenFileChooser chooser) {
    openFileChooser_ = std::move(chooser);
}

void Form1::SetMessageBoxShower(MessageBoxShower shower) {
    messageBoxShower_ = std::move(shower);
}

void Form1::SetDateSource(DateSource today) {
    today_ = std::move(today);
}

void Form1::ApplySettings() {
    if (const auto shown = application_.ScreenshotButtonShown())
        command1_->setVisible(*shown);
    if (!application_.SharingProblem().isEmpty())
        ShowStatus(application_.SharingProblem());
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The canvas covers the client area, as large as it is.
    picture2_->setGeometry(QRect(QPoint(0, 0), centralWidget()->size()));
}

void Form1::SaveScreenshot() {
    // The canvas's drawing area lies inside its 2-pixel sunken border: 4 pixels narrower
    // and lower than the client area, 718 x 570.
    const QSize area = centralWidget()->size() - QSize(4, 4);
    QImage image = centralWidget()->grab(QRect(QPoint(0, 0), area)).toImage();
    if (image.size() != area)
        image = image.scaled(area);  // a high-density screen
    picture2_->setPixmap(QPixmap::fromImage(image));
    screenshotExport_->Save(image, application_.ImagePath(), today_());
}

void Form1::ShowInfo() {
    if (info_ == nullptr) {
        info_ = new Info;  // no owner: it lives beside the main window
        info_->setAttribute(Qt::WA_DeleteOnClose);
    }
    info_->show();
    info_->raise();
    info_->activateWindow();
}

ReceiverWindow* Form1::Receiver() {
    if (receiver_ == nullptr) {
        // No owner: it lives beside the main window.
        receiver_ = new ReceiverWindow(application_.ReceivedLogFolder());
        receiver_->setWindowIcon(windowIcon());
        connect(receiver_, &ReceiverWindow::sessionStarted, this, &Form1::BeginArrivals);
        connect(receiver_, &ReceiverWindow::linesArrived, this, &Form1::TakeArrivedLines);
        connect(receiver_, &ReceiverWindow::statusMessage, this, &Form1::ShowStatus);
        if (application_.Sharing())
            receiver_->EnableSharing(*application_.Sharing());
    }
    receiver_->show();
    receiver_->raise();
    receiver_->activateWindow();
    return receiver_;
}

void Form1::OpenRecordingFromDialog() {
    const QString path = openFileChooser_(this, RecordingFileFilters());
    if (!path.isEmpty())
        Receiver()->OpenRecording(path);
}

void Form1::ShowListening() {
    Receiver();
}

void Form1::FollowLogFromDialog() {
    const QString path = openFileChooser_(this, OpenFileFilters());
    if (!path.isEmpty())
        Receiver()->FollowLog(path);
}

QStringList Form1::RecordingFileFilters() {
    return {QStringLiteral("Recordings (*.wav *.flac *.ogg *.oga)"),
            QStringLiteral("All Files (*.*) (*)")};
}

void Form1::BeginArrivals() {
    // A followed log of the receiver's own keeps its times; its stamps are taken off.
    const QString followed = receiver_ ? receiver_->FollowedLog() : QString();
    log_.ClearLines(!followed.isEmpty() &&
                    IsReceivedLogName(QFile::encodeName(followed).toStdString()));
    tableFullShown_ = false;
    hScroll1_->setRange(0, 1);
    hScroll1_->setValue(0);
    text2_->setText(PositionText(0, 0));
    msChart1_->SetRows({});
}

void Form1::TakeArrivedLines(const std::vector<std::string>& lines) {
    const bool followNewest = hScroll1_->value() >= hScroll1_->maximum() || log_.FrameCount() == 0;
    bool full = false;
    for (const std::string& line : lines) {
        if (!log_.AppendLine(line)) {
            full = true;
            break;
        }
    }
    if (full && !tableFullShown_) {
        tableFullShown_ = true;
        ShowStatus(QStringLiteral("The frame table is full at %1 lines; further lines are "
                                  "not shown")
                       .arg(FrameLog::kMaxLines));
    }
    const int count = log_.FrameCount();
    if (count == 0)
        return;
    hScroll1_->setEnabled(true);
    hScroll1_->setRange(1, count);
    if (followNewest && hScroll1_->value() != count) {
        hScroll1_->setValue(count);  // shows the frame and its position
    } else {
        text2_->setText(PositionText(hScroll1_->value(), count));
        ShowFrame(hScroll1_->value());
    }
    ShowChannelChart(CheckedChannel());
}

int Form1::CheckedChannel() const {
    for (int i = 0; i < 8; ++i) {
        if (option1_[static_cast<std::size_t>(i)]->isChecked())
            return i;
    }
    return 1;
}

QStringList Form1::OpenFileFilters() {
    // "All Files" matches every file name: "*.*" would leave out names without a dot.
    return {QStringLiteral("Log Files (Text Files (*.txt) (*.txt)"),
            QStringLiteral("All Files (*.*) (*)")};
}

void Form1::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(Px(10830), Px(8610));
    setCentralWidget(client);

    text8_ =
        Place(new QPlainTextEdit(client), QStringLiteral("Text8"), TwipsRect(120, 0, 10575, 1335));
    text8_->setFont(PasteBoxFont());
    SetBackground(text8_, kPasteBoxGrey);
    text8_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text8_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text8_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(text8_, &QPlainTextEdit::textChanged, this, &Form1::OnPasteBoxChanged);

    frame2_ = Place(new QGroupBox(QStringLiteral("Telemetry"), client), QStringLiteral("Frame2"),
                    TwipsRect(120, 1440, 3855, 2535));
    frame2_->setFont(DialogFont(8.25, true));
    for (int i = 0; i < 8; ++i) {
        const int top = 360 + 240 * i;
        option1_[i] = Place(new QRadioButton(frame2_), IndexedName("Option1", i),
                            TwipsRect(240, top, 255, 255));
        label1_[i] =
            Place(new QLabel(frame2_), IndexedName("Label1", i), TwipsRect(480, top, 1935, 255));
        text1_[i] =
            Place(new QLineEdit(frame2_), IndexedName("Text1", i), TwipsRect(2520, top, 735, 285));
        text1_[i]->setReadOnly(true);
        text1_[i]->setTextMargins(0, 0, 0, 0);
        label2_[i] =
            Place(new QLabel(frame2_), IndexedName("Label2", i), TwipsRect(3360, top, 375, 255));
    }
    // Channel 1 starts selected, as the window was drawn; no handling runs for that.
    option1_[1]->setChecked(true);
    for (int i = 0; i < 8; ++i) {
        connect(option1_[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                OnChannelChosen(i);
        });
    }

    frame3_ = Place(new QGroupBox(QStringLiteral("Status"), client), QStringLiteral("Frame3"),
                    TwipsRect(4080, 1440, 6615, 2535));
    frame3_->setFont(DialogFont(8.25, true));
    struct StatusPlace {
        int index, left, top, width;
    };
    constexpr StatusPlace kStatusPlaces[] = {
        {0, 240, 360, 2895},  {1, 3480, 360, 3015},  {2, 240, 600, 3015},   {3, 3480, 600, 2895},
        {4, 240, 960, 6135},  {6, 240, 1200, 3015},  {7, 3480, 1200, 2895}, {8, 240, 1440, 6135},
        {9, 240, 1800, 6135}, {10, 240, 2040, 2775}, {11, 3480, 2040, 2655}};
    for (const StatusPlace& place : kStatusPlaces) {
        label3_[place.index] = Place(new QLabel(frame3_), IndexedName("Label3", place.index),
                                     TwipsRect(place.left, place.top, place.width, 255));
    }

    frame1_ =
        Place(new QGroupBox(client), QStringLiteral("Frame1"), TwipsRect(120, 4080, 10575, 3975));
    frame1_->setFont(DialogFont(9.75, true));
    msChart1_ = Place(new ChannelChart(frame1_), QStringLiteral("MSChart1"),
                      TwipsRect(120, 240, 10335, 3615));
    msChart1_->setToolTip(QStringLiteral("graphical value"));

    command1_ = Place(new QPushButton(QStringLiteral("S"), client), QStringLiteral("Command1"),
                      TwipsRect(120, 8160, 375, 255));
    command1_->setToolTip(QStringLiteral("Save a picture of the window"));
    connect(command1_, &QPushButton::clicked, this, &Form1::SaveScreenshot);

    text7_ = Place(new QLineEdit(client), QStringLiteral("Text7"), TwipsRect(600, 8160, 8055, 255));
    text7_->setFrame(false);
    SetBackground(text7_, palette().color(QPalette::Window));

    text2_ = Place(new QLineEdit(client), QStringLiteral("Text2"), TwipsRect(8640, 8160, 735, 285));
    text2_->setFrame(false);
    FitPositionBox(text2_, text7_);
    text2_->setReadOnly(true);
    SetBackground(text2_, palette().color(QPalette::Window));
    QPalette positionPalette = text2_->palette();
    positionPalette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    text2_->setPalette(positionPalette);

    hScroll1_ = Place(new QScrollBar(Qt::Horizontal, client), QStringLiteral("HScroll1"),
                      TwipsRect(9480, 8160, 1215, 375));
    hScroll1_->setRange(1, 1);
    hScroll1_->setValue(1);
    hScroll1_->setSingleStep(1);
    hScroll1_->setPageStep(1);
    // The view follows the thumb when it is let go, not while it is dragged.
    hScroll1_->setTracking(false);
    // The right arrow key goes to the next frame, as the right arrow button does.
    hScroll1_->setInvertedControls(false);
    hScroll1_->setEnabled(false);
    connect(hScroll1_, &QScrollBar::valueChanged, this, &Form1::OnScrollValueChanged);

    // The screenshot canvas lies outside the client area and is never seen.
    picture2_ =
        Place(new QLabel(client), QStringLiteral("Picture2"), TwipsRect(11160, 1200, 735, 255));
    picture2_->hide();
}

void Form1::BuildMenu() {
    menuBar()->setNativeMenuBar(false);
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    menuFileOpen_ = file->addAction(QStringLiteral("Open"));
    menuFileOpen_->setObjectName(QStringLiteral("MenuFileOpen"));
    menuFileRecording_ = file->addAction(QStringLiteral("Open Recording..."));
    menuFileRecording_->setObjectName(QStringLiteral("MenuFileOpenRecording"));
    menuFileListen_ = file->addAction(QStringLiteral("Listen..."));
    menuFileListen_->setObjectName(QStringLiteral("MenuFileListen"));
    menuFileFollow_ = file->addAction(QStringLiteral("Follow Log..."));
    menuFileFollow_->setObjectName(QStringLiteral("MenuFileFollowLog"));
    menuFileExit_ = file->addAction(QStringLiteral("Exit"));
    menuFileExit_->setObjectName(QStringLiteral("MenuFileExit"));
    // Info acts at once from the menu bar; it has no items.
    mnuInfo_ = menuBar()->addAction(QStringLiteral("Info"));
    mnuInfo_->setObjectName(QStringLiteral("MnuInfo"));

    connect(menuFileOpen_, &QAction::triggered, this, &Form1::OpenLogFromDialog);
    connect(menuFileRecording_, &QAction::triggered, this, &Form1::OpenRecordingFromDialog);
    connect(menuFileListen_, &QAction::triggered, this, &Form1::ShowListening);
    connect(menuFileFollow_, &QAction::triggered, this, &Form1::FollowLogFromDialog);
    connect(mnuInfo_, &QAction::triggered, this, &Form1::ShowInfo);
    // Keyboard ways in, the captions left as they are: Alt+F opens the File menu and
    // Ctrl+O is File, Open.
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F), this), &QShortcut::activated, this,
            [this, file] { menuBar()->setActiveAction(file->menuAction()); });
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this,
            &Form1::OpenLogFromDialog);
    connect(menuFileExit_, &QAction::triggered, this, [] {
        // Ends the program with every window of it, without asking.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
}

void Form1::ShowChannelCaptions() {
    for (int i = 0; i < 8; ++i) {
        label1_[i]->setText(QString::fromLatin1(log_.Channels()[static_cast<std::size_t>(i)].Name));
        label2_[i]->setText(QString::fromLatin1(log_.Channels()[static_cast<std::size_t>(i)].Unit));
    }
    for (int i = 0; i < 4; ++i)
        text1_[i]->clear();
}

void Form1::ShowFrame(int position) {
    const FrameRecord* record = log_.Slot(position);
    if (record == nullptr)
        return;
    text1_[0]->setText(QString::number(record->Status));
    // A line of the receiver's own log carries the time it was heard.
    const std::string_view time = log_.LineTime(position);
    text2_->setToolTip(
        time.empty() ? QString()
                     : QStringLiteral("Heard %1 UTC")
                           .arg(QLatin1String(time.data(), static_cast<qsizetype>(time.size()))));
    const auto texts = StatusReport(record->Status);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != kUnusedStatusIndex)
            label3_[i]->setText(QString::fromLatin1(texts[i]));
    }
    for (std::size_t i = 1; i <= 7; ++i) {
        const double value = record->Values[i];
        text1_[i]->setText(i == 3 || i == 6 ? RoundedDownText(value) : TwoDecimalText(value));
    }
}

void Form1::ShowChannelChart(int channel) {
    if (channel < 0 || channel > 8)
        return;
    const ChannelInfo& entry = log_.Channels()[static_cast<std::size_t>(channel)];
    QString caption = TrimTrailingSpaces(QString::fromLatin1(entry.Name));
    if (!entry.Unit.empty())
        caption += QStringLiteral(" [%1]").arg(QString::fromLatin1(entry.Unit));
    frame1_->setTitle(caption);

    const int count = log_.FrameCount();
    if (count <= 0)
        return;
    QList<double> values;
    values.reserve(count);
    for (int row = 1; row <= count; ++row) {
        const FrameRecord& record = *log_.Slot(row);
        values.append(channel == 0 ? static_cast<double>(record.Status)
                                   : record.Values[static_cast<std::size_t>(channel)]);
    }
    msChart1_->SetRows(values);
}

void Form1::OnScrollValueChanged(int value) {
    text2_->setText(PositionText(value, log_.FrameCount()));
    if (value > 0)
        ShowFrame(value);
}

void Form1::OnChannelChosen(int channel) {
    for (QLineEdit* box : text1_)
        SetBackground(box, kWhite);
    SetBackground(text1_[channel], kLightYellow);
    // The buttons share one group, so the others are already cleared.
    ShowChannelChart(channel);
}

void Form1::FinishLoad() {
    hScroll1_->setEnabled(true);
    if (waitCursorShown_)
        QApplication::restoreOverrideCursor();
    waitCursorShown_ = false;
    text2_->setText(PositionText(hScroll1_->value(), log_.FrameCount()));
    // A new range that no longer holds the position moves it to the nearest end, and
    // the change handling runs at once. After a load of no lines the range is 0 to 1.
    const int count = log_.FrameCount();
    if (count > 0) {
        hScroll1_->setRange(1, count);
    } else {
        hScroll1_->setRange(0, 1);
    }
    ShowFrame(hScroll1_->value());
    // Selecting another channel's button runs its handling (highlight and chart) at once.
    option1_[1]->setChecked(true);
    ShowChannelChart(1);
}

void Form1::OpenLogFromDialog() {
    logPath_ = openFileChooser_(this, OpenFileFilters());
    log_.InitChannels();
    ShowChannelCaptions();
    ShowStatus(logPath_);
    if (!logPath_.isEmpty())
        LoadLog(logPath_);
}

void Form1::LoadLog(const QString& path) {
    const LoadReport report = log_.LoadLogFile(QFile::encodeName(path).toStdString(), this);
    if (!report.LogRead) {
        ShowStatus(Sentence(report.LogError));
    } else if (const std::string message = report.Message(); !message.empty()) {
        ShowStatus(path + QStringLiteral(": ") + QString::fromLocal8Bit(message));
    }
}

void Form1::OpenNamedFile(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) &&
        receiver::LooksLikeRecording(file.read(64).toStdString())) {
        Receiver()->OpenRecording(path);
        return;
    }
    logPath_ = path;
    log_.InitChannels();
    ShowChannelCaptions();
    ShowStatus(logPath_);
    LoadLog(logPath_);
}

void Form1::ShowStatus(const QString& text) {
    text7_->setText(text);
    // A long message keeps its start in view: the frame count and the file come first.
    text7_->setCursorPosition(0);
    text7_->setToolTip(text);
}

void Form1::OnPasteBoxChanged() {
    // The box keeps each line as a paragraph; the loader cuts at CR LF pairs.
    QString text = text8_->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const LoadReport report = log_.LoadPastedText(ToLatin1Bytes(text), this);
    const QString notice = Sentence(report.Message());
    if (!notice.isEmpty()) {
        ShowStatus(notice);
    } else if (!pasteNotice_.isEmpty() && text7_->text() == pasteNotice_) {
        text7_->clear();  // the earlier notice no longer holds
    }
    pasteNotice_ = notice;
}

void Form1::ReadingBegins() {
    // The whole window waits, the text boxes (which have cursors of their own) included.
    if (!waitCursorShown_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursorShown_ = true;
}

void Form1::LoadEnded() {
    FinishLoad();
}

}  // namespace tavo::ui
