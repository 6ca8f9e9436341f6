// Drives the real main window, offscreen: start-up, pasting, navigation, channels and
// the chart, and loading logs through File, Open.

#include "ui/main_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "core/frame_log.h"
#include "test_window.h"
#include "ui/channel_chart.h"
#include "window_test_support.h"

namespace tavo::ui {

using testing::Find;
using testing::Indexed;
using testing::Lines;

// Drives a real Form1 and its FrameLog together from outside: text goes in through the paste box,
// the file chooser hook or LoadLog, and results are read back from child widgets found by object
// name. Qt Test runs the private slots as tests, with init before and cleanup after each test and
// each data row, so no text, position or channel carries over. A slot ending in _data supplies the
// rows for the slot named without it. Expected values count frame letters from A as 0: D in fourth
// place is 3, and 3 / 25 * 8 gives 0.96 V.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startUpState();
    void pasteShowsValuesAndStatus_data();
    void pasteShowsValuesAndStatus();
    void navigation();
    void dragUpdatesOnRelease();
    void shorterLoadMovesPositionIntoRange();
    void emptiedBoxShowsSlotOneOfNone();
    void channelChoice_data();
    void channelChoice();
    void channelChoiceBeforeAnyLoadLeavesChartAlone();
    void chartRowsFollowTheTable();
    void loadSelectsAndChartsChannelOneAgain();
    void longLoadEndingInNoise();
    void typingOneCharacter();
    void openCancelled();
    void openChosen();
    void openUnreadableLog();
    void waitCursorCoversTheWholeWindow();
    void positionTextShownWhole_data();
    void positionTextShownWhole();
    void decimalCommaOfTheLocale();
    void fileExitClosesEveryWindow();

  private:
    // Controls that belong to a numbered group have object names such as Text1(0), which Indexed
    // builds from the base name and the number. The eight Text1 boxes, 0 to 7, hold the channel
    // values.
    QString Text(const char* name, int index) const {
        return Find<QLineEdit>(*window_, Indexed(name, index))->text();
    }
    QString Named(const char* name) const {
        return Find<QLineEdit>(*window_, QLatin1String(name))->text();
    }
    // Valid indexes are 0 to 4 and 6 to 11. There is no label 5, as startUpState checks, so loops
    // over the labels have to step over it.
    QString StatusLabel(int index) const {
        return Find<QLabel>(*window_, Indexed("Label3", index))->text();
    }
    QPlainTextEdit* PasteBox() const {
        return Find<QPlainTextEdit>(*window_, QStringLiteral("Text8"));
    }
    QScrollBar* ScrollBar() const { return Find<QScrollBar>(*window_, QStringLiteral("HScroll1")); }
    ChannelChart* Chart() const { return Find<ChannelChart>(*window_, QStringLiteral("MSChart1")); }
    QString ChartCaption() const {
        return Find<QGroupBox>(*window_, QStringLiteral("Frame1"))->title();
    }
    // Reads the background colour from the box's own palette, which is where the highlight of the
    // chosen channel shows up.
    QColor BoxColour(int index) const {
        return Find<QLineEdit>(*window_, Indexed("Text1", index))->palette().color(QPalette::Base);
    }
    // Replaces the whole text, which makes the box report a change. The window loads the text
    // within that call, so a test can compare values on the very next line without waiting.
    void Paste(const QString& text) { PasteBox()->setPlainText(text); }
    static QString NumberedFrames(int count);

    // The window works on a reference to this log, so the log has to be made first and destroyed
    // last. Members are destroyed in reverse order of declaration, so this order also holds if
    // cleanup never runs.
    std::unique_ptr<FrameLog> log_;
    std::unique_ptr<Form1> window_;
};

// Lines of frames whose channel 1 letter tells the line apart: line n holds letter n - 1.
QString MainWindowTest::NumberedFrames(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("QZ0SAT ABC%1AAAAAAA").arg(QChar(u'A' + i % 26));
    }
    return Lines(lines);
}

// The window must be exposed before a test sends keys or mouse clicks, because focus and
// visibility checks depend on it being shown.
void MainWindowTest::init() {
    log_ = std::make_unique<FrameLog>();
    window_ = std::make_unique<testing::TestWindow>(*log_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void MainWindowTest::cleanup() {
    window_.reset();
    log_.reset();
    // The default locale belongs to the whole process. Without this reset, the German locale set
    // by decimalCommaOfTheLocale would put commas into the numbers of tests that run after it.
    QLocale::setDefault(QLocale::c());
}

void MainWindowTest::startUpState() {
    // The names are padded with spaces to 19 characters and compared with the padding. The chart
    // caption uses the same names without it, as channelChoice_data shows.
    const QStringList names = {"Status             ", "max Output Voltage ", "Curr Solar Cells   ",
                               "Bat Charge state   ", "Bat Curr           ", "Bat Temp           ",
                               "CDH Reset Counter  ", "Timer Ticks        "};
    const QStringList units = {"", "V", "mA", "%", "mA", "C", "", ""};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(Find<QLabel>(*window_, Indexed("Label1", i))->text(), names[i]);
        QCOMPARE(Find<QLabel>(*window_, Indexed("Label2", i))->text(), units[i]);
        QCOMPARE(Text("Text1", i), QString());
        // Channel 1 is selected from the start, before anything is loaded. That is why the first
        // load sees no change of selection, which typingOneCharacter relies on.
        QCOMPARE(Find<QRadioButton>(*window_, Indexed("Option1", i))->isChecked(), i == 1);
    }
    for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11})
        QCOMPARE(StatusLabel(i), QString());
    QVERIFY(window_->findChild<QLabel*>(QStringLiteral("Label3(5)")) == nullptr);
    QCOMPARE(Named("Text2"), QString());
    QCOMPARE(Named("Text7"), QString());
    QCOMPARE(ChartCaption(), QString());
    QVERIFY(!ScrollBar()->isEnabled());
    QCOMPARE(ScrollBar()->value(), 1);

    QCOMPARE(window_->windowTitle(), QStringLiteral("TAVO CW Telemetry Decoder (QY7KLM)"));
    QCOMPARE(window_->centralWidget()->size(), QSize(722, 574));
    // Equal minimum and maximum sizes mean the user cannot resize the window, so the fixed
    // positions checked here and in positionTextShownWhole stay valid.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QVERIFY(!(window_->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(Find<QPlainTextEdit>(*window_, QStringLiteral("Text8"))->geometry(),
             QRect(8, 0, 705, 89));
    QCOMPARE(Chart()->toolTip(), QStringLiteral("graphical value"));
    QCOMPARE(Find<QAction>(*window_, QStringLiteral("MenuFileOpen"))->text(),
             QStringLiteral("Open"));
    QCOMPARE(Find<QAction>(*window_, QStringLiteral("MenuFileExit"))->text(),
             QStringLiteral("Exit"));
    QCOMPARE(Find<QAction>(*window_, QStringLiteral("MnuInfo"))->text(), QStringLiteral("Info"));
    QVERIFY(!Find<QWidget>(*window_, QStringLiteral("Picture2"))->isVisible());
}

void MainWindowTest::pasteShowsValuesAndStatus_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("values");  // Text1(0) .. Text1(7)
    QTest::addColumn<QStringList>("status");  // Label3(0..4, 6..11)
    QTest::addColumn<QString>("positionText");

    const QStringList status18 = {"3V3 Voltage line : ON",
                                  "5V Voltage line : ON",
                                  "8V Voltage line : ON",
                                  "12V Voltage line : ON",
                                  "Satellite Mode : UNDEFINED: 0",
                                  "Satellite in eclipse",
                                  "Battery not charging",
                                  "Input controller fault ",
                                  "Battery set fault",
                                  "Battery CHG and DSG FETs are on",
                                  "no Battery safety faults"};
    // The status value comes from the first three letters: their numbers are written one after
    // another in decimal and read as hexadecimal. ABC gives 0, 1, 2, so hex 012, which is 18. The
    // small letters and spaces in this row must not change that result.
    QTest::newRow("call sign, spaces, small letters")
        << "qz0sat ABC DEFGHIJK" << 1
        << QStringList{"18", "0.96", "80.00", "20", "359.50", "39.75", "82", "93.24"} << status18
        << "#1 / 1";
    QTest::newRow("worked example on the second line")
        << Lines({"noise", "qz0sat BCD TMU LKC PQ"}) << 2
        << QStringList{"291", "6.08", "240.00", "80", "659.50", "48.15", "20", "155.40"}
        << QStringList{"3V3 Voltage line : ON",
                       "5V Voltage line : ON",
                       "8V Voltage line : ON",
                       "12V Voltage line : OFF",
                       "Satellite Mode : UNDEFINED: 0",
                       "Satellite in sunlight",
                       "Battery charging",
                       "Input controller fault ",
                       "Battery set fault",
                       "Battery CHG and DSG FETs are on",
                       "Battery safety fault"}
        << "#2 / 2";
    // Characters below A count as negative: 1 is -16, so the voltage is -16 / 25 * 8 = -5.12. The
    // reset counter for 0 is -17 * 10.36 = -176.12, and the box shows -177, where cutting off the
    // decimals would give -176. IJK gives hex 8910, which is 35088 and appears as the signed
    // 16-bit number -30448.
    QTest::newRow("negative values rounded down, not cut")
        << "IJK1A0AA0AA" << 1
        << QStringList{"-30448", "-5.12", "0.00", "-68", "-0.50", "20.15", "-177", "0.00"}
        << QStringList{"3V3 Voltage line : OFF",
                       "5V Voltage line : ON",
                       "8V Voltage line : ON",
                       "12V Voltage line : OFF",
                       "Satellite Mode : UNDEFINED: 0",
                       "Satellite in eclipse",
                       "Battery not charging",
                       "Input controller fault ",
                       "Battery set fault",
                       "Battery CHG and DSG FETs are off",
                       "no Battery safety faults"}
        << "#1 / 1";
    // The second line fails as a frame but keeps its position, and its slot shows zeros. The
    // status labels are still filled in from the status value 0 and are not left blank.
    QTest::newRow("line that is no frame shows an untouched slot")
        << Lines({"ABCDEFGHIJK", "too short"}) << 2
        << QStringList{"0", "0.00", "0.00", "0", "0.00", "0.00", "0", "0.00"}
        << QStringList{"3V3 Voltage line : ON",
                       "5V Voltage line : ON",
                       "8V Voltage line : ON",
                       "12V Voltage line : ON",
                       "Satellite Mode : UNDEFINED: 0",
                       "Satellite in eclipse",
                       "Battery charging",
                       "Input controller fault ",
                       "Battery set fault",
                       "Battery CHG and DSG FETs are off",
                       "no Battery safety faults"}
        << "#2 / 2";
}

void MainWindowTest::pasteShowsValuesAndStatus() {
    QFETCH(QString, pasted);
    QFETCH(int, position);
    QFETCH(QStringList, values);
    QFETCH(QStringList, status);
    QFETCH(QString, positionText);

    Paste(pasted);
    // For position 1 this changes nothing, because the load has already shown the first line. For
    // position 2 it is the move that brings the second line into the boxes.
    ScrollBar()->setValue(position);
    QCOMPARE(Named("Text2"), positionText);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(Text("Text1", i), values[i]);
    // Maps the 11 expected texts to label numbers, leaving out the missing 5: status[5] belongs to
    // Label3(6) and status[10] to Label3(11).
    const int labels[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < 11; ++i)
        QCOMPARE(StatusLabel(labels[i]), status[i]);
}

void MainWindowTest::navigation() {
    Paste(NumberedFrames(12));
    QVERIFY(ScrollBar()->isEnabled());
    QCOMPARE(ScrollBar()->minimum(), 1);
    QCOMPARE(ScrollBar()->maximum(), 12);
    QCOMPARE(Named("Text2"), QStringLiteral("#1 / 12"));

    ScrollBar()->setValue(5);
    QCOMPARE(Named("Text2"), QStringLiteral("#5 / 12"));
    QCOMPARE(Text("Text1", 1), QStringLiteral("1.28"));  // letter E on line 5: 4 / 25 * 8

    ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the right arrow
    QCOMPARE(Named("Text2"), QStringLiteral("#6 / 12"));
    // Going from 6 to 5 shows that a page step is one frame, the same as an arrow click.
    ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);  // a click in the trough
    QCOMPARE(Named("Text2"), QStringLiteral("#5 / 12"));
    ScrollBar()->setFocus();
    QTest::keyClick(ScrollBar(), Qt::Key_Right);
    QCOMPARE(Named("Text2"), QStringLiteral("#6 / 12"));
    QTest::keyClick(ScrollBar(), Qt::Key_Left);
    QTest::keyClick(ScrollBar(), Qt::Key_Right);
    QCOMPARE(Text("Text1", 1), QStringLiteral("1.60"));

    // Positions outside the table show nothing and change nothing.
    const QString shown = Text("Text1", 1);
    // 0 lies below the first position and 40000 lies above the 12 lines loaded, so both ends of
    // the range are tried.
    window_->ShowFrame(0);
    window_->ShowFrame(40000);
    QCOMPARE(Text("Text1", 1), shown);
}

void MainWindowTest::dragUpdatesOnRelease() {
    Paste(NumberedFrames(12));
    ScrollBar()->setValue(2);
    ScrollBar()->setSliderDown(true);
    ScrollBar()->setSliderPosition(5);
    ScrollBar()->setSliderPosition(9);
    QCOMPARE(Named("Text2"), QStringLiteral("#2 / 12"));  // nothing while dragging
    ScrollBar()->setSliderDown(false);
    QCOMPARE(Named("Text2"), QStringLiteral("#9 / 12"));
    QCOMPARE(Text("Text1", 1), QStringLiteral("2.56"));
}

void MainWindowTest::shorterLoadMovesPositionIntoRange() {
    Paste(NumberedFrames(25));
    ScrollBar()->setValue(20);
    // Position 20 no longer exists among 10 lines, so the window goes to the nearest valid
    // position, the last, and not back to the first.
    Paste(NumberedFrames(10));
    QCOMPARE(Named("Text2"), QStringLiteral("#10 / 10"));
    QCOMPARE(ScrollBar()->value(), 10);
    QCOMPARE(Text("Text1", 1), QStringLiteral("2.88"));  // letter J, slot 10
}

void MainWindowTest::emptiedBoxShowsSlotOneOfNone() {
    Paste(NumberedFrames(10));
    ScrollBar()->setValue(7);
    Paste(QString());
    QCOMPARE(log_->FrameCount(), 0);
    QCOMPARE(Named("Text2"), QStringLiteral("#1 / 0"));
    // With no frames the range is 0 to 1 and not empty. The bar can therefore rest at 1 after the
    // load and can still be moved to 0, which the end of this test does.
    QCOMPARE(ScrollBar()->minimum(), 0);
    QCOMPARE(ScrollBar()->maximum(), 1);
    QCOMPARE(Text("Text1", 1), QStringLiteral("0.00"));  // slot 1 as it was: letter A

    ScrollBar()->setValue(0);
    QCOMPARE(Named("Text2"), QStringLiteral("#0 / 0"));
    QCOMPARE(Text("Text1", 1), QStringLiteral("0.00"));
}

void MainWindowTest::channelChoice_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("firstRow");  // chart value of row 1 for the frame ABCDEFGHIJK
    QTest::newRow("status word") << 0 << "Status" << 18.0;
    QTest::newRow("output voltage") << 1 << "max Output Voltage [V]" << 0.96;
    QTest::newRow("solar current") << 2 << "Curr Solar Cells [mA]" << 80.0;
    QTest::newRow("charge state") << 3 << "Bat Charge state [%]" << 20.0;
    QTest::newRow("battery current") << 4 << "Bat Curr [mA]" << 359.5;
    QTest::newRow("battery temperature") << 5 << "Bat Temp [C]" << 39.75;
    // The chart takes the unrounded value, 8 * 10.36 = 82.88, while the text box for the same
    // frame shows 82.
    QTest::newRow("reset counter, no unit") << 6 << "CDH Reset Counter" << 82.88;
    QTest::newRow("timer ticks, no unit") << 7 << "Timer Ticks" << 93.24;
}

void MainWindowTest::channelChoice() {
    QFETCH(int, channel);
    QFETCH(QString, caption);
    QFETCH(double, firstRow);

    Paste(Lines({"QZ0SAT ABCDEFGHIJK", "noise"}));
    // Choose another channel first, so the one under test is a change of selection.
    QTest::mouseClick(Find<QRadioButton>(*window_, Indexed("Option1", channel == 7 ? 6 : 7)),
                      Qt::LeftButton);
    // Selecting a channel is expected to do four things together: check one button, highlight one
    // box, set the caption and chart that channel for all the rows. The caption is the name
    // followed by the unit in square brackets, or the name alone when there is no unit.
    QTest::mouseClick(Find<QRadioButton>(*window_, Indexed("Option1", channel)), Qt::LeftButton);

    for (int i = 0; i < 8; ++i) {
        QCOMPARE(Find<QRadioButton>(*window_, Indexed("Option1", i))->isChecked(), i == channel);
        QCOMPARE(BoxColour(i), i == channel ? QColor(255, 255, 192) : QColor(255, 255, 255));
    }
    QCOMPARE(ChartCaption(), caption);
    QCOMPARE(Chart()->RowCount(), 2);
    QCOMPARE(Chart()->RowValue(1), firstRow);
    QCOMPARE(Chart()->RowValue(2), 0.0);
}

void MainWindowTest::channelChoiceBeforeAnyLoadLeavesChartAlone() {
    // Before a load, the highlight and caption follow the choice at once, but there are no rows to
    // draw and the chart stays empty.
    QTest::mouseClick(Find<QRadioButton>(*window_, Indexed("Option1", 3)), Qt::LeftButton);
    QCOMPARE(BoxColour(3), QColor(255, 255, 192));
    QCOMPARE(BoxColour(1), QColor(255, 255, 255));
    QCOMPARE(ChartCaption(), QStringLiteral("Bat Charge state [%]"));
    QCOMPARE(Chart()->RowCount(), 0);
}

void MainWindowTest::chartRowsFollowTheTable() {
    Paste(Lines(
        {"ABCDEFGHIJK", "noise", "BCDTMULKCPQ", "ZZZZZZZZZZZ", "", "1ABDEFGHIJK", "AAAAAAAAAAA"}));
    QTest::mouseClick(Find<QRadioButton>(*window_, Indexed("Option1", 0)), Qt::LeftButton);
    QCOMPARE(Chart()->RowCount(), 7);
    // ZZZ is 25, 25, 25, read as hex 252525, which is 2434341. Noise, the empty line and the line
    // starting with a digit chart as 0 but keep their rows, so row numbers still match table
    // positions. The last 0 is a real value, from AAA.
    const double statusWords[] = {18, 0, 291, 2434341, 0, 0, 0};
    for (int row = 1; row <= 7; ++row) {
        QCOMPARE(Chart()->RowLabel(row), QString::number(row));
        QCOMPARE(Chart()->RowValue(row), statusWords[row - 1]);
    }
    // Choosing another channel and then this one again gives the same chart.
    QTest::mouseClick(Find<QRadioButton>(*window_, Indexed("Option1", 4)), Qt::LeftButton);
    QCOMPARE(Chart()->RowValue(1), 359.5);
    QTest::mouseClick(Find<QRadioButton>(*window_, Indexed("Option1", 0)), Qt::LeftButton);
    QCOMPARE(Chart()->RowValue(4), 2434341.0);
}

void MainWindowTest::loadSelectsAndChartsChannelOneAgain() {
    Paste(QStringLiteral("ABCDEFGHIJK"));
    QTest::mouseClick(Find<QRadioButton>(*window_, Indexed("Option1", 5)), Qt::LeftButton);
    QCOMPARE(ChartCaption(), QStringLiteral("Bat Temp [C]"));
    // A new load drops the user's choice of channel 5 and returns to channel 1. Here that is a
    // real change of selection, so box 1 is highlighted, unlike after a first load.
    Paste(QStringLiteral("BCDTMULKCPQ"));
    QVERIFY(Find<QRadioButton>(*window_, Indexed("Option1", 1))->isChecked());
    QCOMPARE(ChartCaption(), QStringLiteral("max Output Voltage [V]"));
    QCOMPARE(BoxColour(1), QColor(255, 255, 192));
    QCOMPARE(Chart()->RowValue(1), 6.08);
}

void MainWindowTest::longLoadEndingInNoise() {
    // Positions past the first hundred whose lines are no frame still chart and show.
    Paste(NumberedFrames(150) + QStringLiteral("\nnoise\n"));
    QCOMPARE(log_->FrameCount(), 152);
    QCOMPARE(Chart()->RowCount(), 152);
    QCOMPARE(Chart()->RowValue(152), 0.0);
    ScrollBar()->setValue(152);
    QCOMPARE(Text("Text1", 0), QStringLiteral("0"));
}

void MainWindowTest::typingOneCharacter() {
    PasteBox()->setFocus();
    // One key press is enough to start a load. The single letter is no frame, yet it counts as a
    // line and gets a chart row.
    QTest::keyClick(PasteBox(), Qt::Key_A);
    QCOMPARE(log_->FrameCount(), 1);
    QCOMPARE(Named("Text2"), QStringLiteral("#1 / 1"));
    // The first load finds channel 1 selected already: no highlight yet, chart all the same.
    QCOMPARE(BoxColour(1), window_->palette().color(QPalette::Base));
    QCOMPARE(ChartCaption(), QStringLiteral("max Output Voltage [V]"));
    QCOMPARE(Chart()->RowCount(), 1);
}

void MainWindowTest::openCancelled() {
    Paste(QStringLiteral("ABCDEFGHIJK"));
    QCOMPARE(Text("Text1", 0), QStringLiteral("18"));
    // An empty path stands for a dialog that was cancelled. Value boxes 0 to 3 and the status line
    // are blanked, while the table and the position stay as they were.
    window_->SetOpenFileChooser([](QWidget*, const QStringList&) { return QString(); });
    Find<QAction>(*window_, QStringLiteral("MenuFileOpen"))->trigger();
    QCOMPARE(Named("Text7"), QString());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(Text("Text1", i), QString());
    QCOMPARE(Text("Text1", 4), QStringLiteral("359.50"));  // boxes 4 to 7 keep their values
    QCOMPARE(log_->FrameCount(), 1);
    QCOMPARE(Named("Text2"), QStringLiteral("#1 / 1"));
}

void MainWindowTest::openChosen() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass.log.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first line ends in CR LF and has spaces inside the frame; the others end in LF alone.
    // Both endings must be accepted, and the newline at the end of the file adds no 26th line.
    for (int i = 0; i < 25; ++i)
        file.write(i == 0 ? "QZ0SAT BCD TMU LKC PQ\r\n" : "QZ0SAT ABCDEFGHIJK\n");
    file.close();

    QStringList offeredFilters;
    window_->SetOpenFileChooser([&](QWidget*, const QStringList& filters) {
        offeredFilters = filters;
        return path;
    });
    Find<QAction>(*window_, QStringLiteral("MenuFileOpen"))->trigger();
    QCOMPARE(offeredFilters.value(0), QStringLiteral("Log Files (Text Files (*.txt) (*.txt)"));
    QCOMPARE(offeredFilters.value(1), QStringLiteral("All Files (*.*) (*)"));
    QCOMPARE(Named("Text7"), path);
    QCOMPARE(Named("Text2"), QStringLiteral("#1 / 25"));
    QCOMPARE(Text("Text1", 0), QStringLiteral("291"));
    QCOMPARE(ChartCaption(), QStringLiteral("max Output Voltage [V]"));
    QCOMPARE(Chart()->RowCount(), 25);
    // The companion file is written next to the log and named up to the first dot, so pass.log.txt
    // gives pass.info and not pass.log.info.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("pass.info"))));
    QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);  // the wait cursor is gone again
}

void MainWindowTest::openUnreadableLog() {
    Paste(QStringLiteral("ABCDEFGHIJK"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.txt"));
    window_->SetOpenFileChooser([&](QWidget*, const QStringList&) { return path; });
    Find<QAction>(*window_, QStringLiteral("MenuFileOpen"))->trigger();
    // The failed read is reported in the status line with the system's own reason. The earlier
    // table, position and chart survive, and no companion file is created.
    QCOMPARE(Named("Text7"),
             QStringLiteral("Cannot read the log %1: No such file or directory").arg(path));
    QCOMPARE(log_->FrameCount(), 1);
    QCOMPARE(Named("Text2"), QStringLiteral("#1 / 1"));
    QCOMPARE(Chart()->RowCount(), 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing.info"))));
}

void MainWindowTest::waitCursorCoversTheWholeWindow() {
    // A log that arrives through a pipe keeps the load waiting after its first chunk, so
    // the cursor can be looked at while the window is busy.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass.txt"));
    // Opening a pipe waits until the other end is opened too, and LoadLog keeps this thread busy
    // while it reads. The writing therefore has to happen in a second thread.
    QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    // -1 matches no cursor shape, so the comparison below also fails if the writer never got as
    // far as looking.
    std::atomic<int> shapeWhileLoading{-1};
    std::thread writer([&] {
        QFile pipe(path);
        if (!pipe.open(QIODevice::WriteOnly))
            return;
        // Each line is 20 bytes, so one batch is 320000 bytes. That is more than a pipe normally
        // buffers, so the write cannot finish until the window has started reading.
        const QByteArray lines = QByteArray("QZ0SAT ABCDEFGHIJK\r\n").repeated(16000);
        pipe.write(lines);
        pipe.flush();
        // The window has read its first chunk and waits for the rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shapeWhileLoading = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
        pipe.write(lines);
    });
    window_->LoadLog(path);
    // Joining comes before the checks because a failed check returns from the function at once,
    // and destroying a thread that is still joinable ends the whole program. It also makes the
    // recorded shape final.
    writer.join();
    // An override cursor shows over every widget, whatever cursor a text box has.
    QCOMPARE(shapeWhileLoading.load(), static_cast<int>(Qt::WaitCursor));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // Both batches of 16000 lines arrived, so no line was lost or split where one chunk ended and
    // the next began.
    QCOMPARE(Named("Text2"), QStringLiteral("#1 / 32000"));
}

void MainWindowTest::positionTextShownWhole_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    QTest::newRow("150Lines") << 150 << 150 << QStringLiteral("#150 / 150");
    // 32767 lines fill the table completely, so these rows give the longest text the position box
    // has to hold.
    QTest::newRow("32767LinesMiddle") << 32767 << 12345 << QStringLiteral("#12345 / 32767");
    QTest::newRow("32767LinesLast") << 32767 << 32767 << QStringLiteral("#32767 / 32767");
}

void MainWindowTest::positionTextShownWhole() {
    QFETCH(int, lines);
    QFETCH(int, position);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("QZ0SAT ABCDEFGHIJK\r\n").repeated(lines));
    file.close();
    window_->LoadLog(path);
    ScrollBar()->setValue(position);

    auto* box = Find<QLineEdit>(*window_, QStringLiteral("Text2"));
    QCOMPARE(box->text(), shown);
    // The box shows its text from the first character: it never had to scroll.
    const int textWidth = box->fontMetrics().horizontalAdvance(shown);
    // The 4 px leave a little room beyond the bare text width, so text that only just fits still
    // counts as too wide.
    QVERIFY2(textWidth + 4 < box->width(),
             qPrintable(
                 QStringLiteral("%1 px of text in a %2 px box").arg(textWidth).arg(box->width())));
    // The status line ends where the position box begins, and the scroll bar stays put.
    QVERIFY(Find<QLineEdit>(*window_, QStringLiteral("Text7"))->geometry().right() <
            box->geometry().left());
    QVERIFY(box->geometry().right() < ScrollBar()->geometry().left());
    // 9480 / 15 is 632, the pixel column where the scroll bar has to start.
    QCOMPARE(ScrollBar()->geometry().left(), 9480 / 15);
    // Pictures are saved only when this variable names a folder. They are for looking at and have
    // no effect on whether the test passes.
    if (const QByteArray folder = qgetenv("TAVO_SHOT_DIR"); !folder.isEmpty())
        window_->grab().save(QString::fromLocal8Bit(folder) +
                             QStringLiteral("/position-%1.png").arg(lines));
}

void MainWindowTest::decimalCommaOfTheLocale() {
    // The window already exists at this point, so the test also shows that numbers are formatted
    // with the default locale in force when they are displayed, not the one from start-up. Values
    // shown without decimals, such as 20, look the same in both.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Paste(QStringLiteral("QZ0SAT ABCDEFGHIJK"));
    QCOMPARE(Text("Text1", 1), QStringLiteral("0,96"));
    QCOMPARE(Text("Text1", 4), QStringLiteral("359,50"));
    QCOMPARE(Text("Text1", 3), QStringLiteral("20"));
}

void MainWindowTest::fileExitClosesEveryWindow() {
    // It has no parent, so it is a separate top-level window. Exit must close it as well as the
    // window whose menu was used.
    QWidget other;  // stands for the about window
    other.show();
    Find<QAction>(*window_, QStringLiteral("MenuFileExit"))->trigger();
    QVERIFY(!window_->isVisible());
    QVERIFY(!other.isVisible());
}

}  // namespace tavo::ui

// Supplies main, creates the application object and runs the tests of this class. The class is
// declared in a .cpp file with Q_OBJECT, so its generated moc code has to be included after it.
QTEST_MAIN(tavo::ui::MainWindowTest)
#include "main_window_test.moc"
