// The window on files and pastes a user may give it by mistake: no crash, a clear
// status line, the load stopped at the line limit, the file unchanged.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "core/frame_log.h"
#include "support/hostile_inputs.h"
#include "support/temp_dir.h"
#include "test_window.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace tavo::ui {

using testing::Find;
using testing_support::HostileInput;

// Each test, and each row of openedFile(), gets a new log and window from init(), so a notice or
// frame left by one input cannot pass for the result of the next.
class HostileInputTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void openedFile_data();
    void openedFile();
    void pasteOfInvalidUtf8();
    void pasteOfFarTooManyLines();

  private:
    QString StatusLine() const {
        return Find<QLineEdit>(*window_, QStringLiteral("Text7"))->text();
    }

    // Declared before the window that is built on it, so that it is also destroyed after it.
    std::unique_ptr<FrameLog> log_;
    std::unique_ptr<Form1> window_;
};

void HostileInputTest::init() {
    log_ = std::make_unique<FrameLog>();
    window_ = std::make_unique<testing::TestWindow>(*log_);
    window_->show();
}

void HostileInputTest::cleanup() {
    window_.reset();
    log_.reset();
}

void HostileInputTest::openedFile_data() {
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("status");  // "<path>" stands for the file's path
    QTest::addColumn<int>("frameCount");  // -1: as before
    // The enum travels as an int, a type Qt's test table already knows; openedFile() casts it
    // back.
    const auto row = [](HostileInput input, const char* status, int frameCount) {
        QTest::newRow(testing_support::HostileInputName(input))
            << static_cast<int>(input) << QString::fromLatin1(status) << frameCount;
    };
    // Neither a folder nor a missing file can be read, so the message gives the system's reason
    // and the frames already in the window stay.
    row(HostileInput::kFolder, "Cannot read the log <path>: Is a directory", -1);
    row(HostileInput::kMissing, "Cannot read the log <path>: No such file or directory", -1);
    row(HostileInput::kNulBytes, "<path>", 1);
    row(HostileInput::kNoLineEnd, "<path>", 1);
    // Reaching the limit is not a failure: the first 32767 lines are kept and the status line says
    // that the rest is missing.
    row(HostileInput::kManyShortLines,
        "<path>: only the first 32767 lines were read, the rest was left out", FrameLog::kMaxLines);
    row(HostileInput::kHugeLine, "<path>", 2);
}

void HostileInputTest::openedFile() {
    QFETCH(int, input);
    QFETCH(QString, status);
    QFETCH(int, frameCount);

    testing_support::TempDir dir;
    const std::string path = MakeHostileInput(static_cast<HostileInput>(input), dir);
    // False for the folder and the missing file. These have no bytes to compare, and ReadBytes()
    // would throw on a missing path.
    const bool isFile = std::filesystem::is_regular_file(path);
    const std::string before = isFile ? testing_support::ReadBytes(path) : std::string();
    // Two lines, both counted as frames, even "noise". They are the 2 that a row with -1 expects
    // to find untouched after a failed load.
    Find<QPlainTextEdit>(*window_, QStringLiteral("Text8"))
        ->setPlainText(QStringLiteral("ABCDEFGHIJK\nnoise"));

    window_->SetOpenFileChooser(
        [&](QWidget*, const QStringList&) { return QString::fromStdString(path); });
    window_->OpenLogFromDialog();

    QCOMPARE(StatusLine(), status.replace(QStringLiteral("<path>"), QString::fromStdString(path)));
    QCOMPARE(static_cast<int>(log_->FrameCount()), frameCount < 0 ? 2 : frameCount);
    // Compared byte for byte, so that even a changed line end or a lost NUL would show.
    if (isFile)
        QVERIFY(testing_support::ReadBytes(path) == before);
}

void HostileInputTest::pasteOfInvalidUtf8() {
    auto* box = Find<QPlainTextEdit>(*window_, QStringLiteral("Text8"));
    // Three kinds of broken UTF-8: bytes that cannot occur in it, a two-byte character cut short
    // by "(", and an encoded surrogate. Qt puts replacement characters in their place, so the
    // three lines stay three and the sound one in the middle must come through whole.
    box->setPlainText(
        QString::fromUtf8("\xff\xfe QZ0SAT AB\xc3(DEFGHIJ\nQZ0SAT ABCDEFGHIJK\n\xed\xa0\x80"));
    QCOMPARE(log_->FrameCount(), 3);
    QCOMPARE(QString::fromStdString(log_->Slot(2)->Text), QStringLiteral("ABCDEFGHIJK"));
    QCOMPARE(StatusLine(), QString());
}

void HostileInputTest::pasteOfFarTooManyLines() {
    QStringList lines;
    // About three times the limit: of 100,000 lines, 67,233 must be left out.
    for (int i = 0; i < 100000; ++i)
        lines << QStringLiteral("QZ0SAT ABCDEFGHIJK");
    auto* box = Find<QPlainTextEdit>(*window_, QStringLiteral("Text8"));
    box->setPlainText(lines.join(QLatin1Char('\n')));
    QCOMPARE(static_cast<int>(log_->FrameCount()), FrameLog::kMaxLines);
    // The same notice as for a file, but with no path in front, as a paste has none.
    QCOMPARE(StatusLine(),
             QStringLiteral("Only the first 32767 lines were read, the rest was left out"));
    QCOMPARE(Find<QLineEdit>(*window_, QStringLiteral("Text2"))->text(),
             QStringLiteral("#1 / 32767"));

    // A new text within the limit must clear the notice, not just replace the frames.
    box->setPlainText(QStringLiteral("QZ0SAT ABCDEFGHIJK"));
    QCOMPARE(StatusLine(), QString());  // the notice no longer holds
}

}  // namespace tavo::ui

// Runs openedFile() once for each row of openedFile_data(); Qt Test pairs the two by the "_data"
// ending, so they must be renamed together.
QTEST_MAIN(tavo::ui::HostileInputTest)
#include "hostile_input_test.moc"
