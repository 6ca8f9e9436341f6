// The about window: one at most, its texts and looks, and how it lives beside the main
// window.

#include "ui/about_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QtTest>
#include <memory>

#include "core/frame_log.h"
#include "test_window.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace tavo::ui {

using testing::Find;

// Qt Test calls init() and cleanup() around each test slot, so a test starts with a fresh log and
// main window and no about window from the test before.
class AboutWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void twoClicksOpenOneWindow();
    void reopenedWindowShowsTheSameVersion();
    void looks();
    void livesBesideTheMainWindow();
    void fileExitClosesIt();

  private:
    static QList<Info*> OpenInfoWindows();
    void ClickInfo() { Find<QAction>(*window_, QStringLiteral("MnuInfo"))->trigger(); }

    // The window is built on *log_, so the log is declared first: members are destroyed in reverse
    // order, which lets the window go before the log it uses.
    std::unique_ptr<FrameLog> log_;
    std::unique_ptr<Form1> window_;
};

QList<Info*> AboutWindowTest::OpenInfoWindows() {
    QList<Info*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Qt also lists hidden top-level widgets, and a closed window may stay listed until it is
        // deleted. The visibility check leaves both out of the count.
        if (auto* info = qobject_cast<Info*>(widget); info != nullptr && info->isVisible())
            windows << info;
    }
    return windows;
}

void AboutWindowTest::init() {
    log_ = std::make_unique<FrameLog>();
    window_ = std::make_unique<testing::TestWindow>(*log_);
    window_->show();
}

void AboutWindowTest::cleanup() {
    window_.reset();
    log_.reset();
}

void AboutWindowTest::twoClicksOpenOneWindow() {
    ClickInfo();
    ClickInfo();
    // The second click must find the window already open. Not being modal matters as well: a modal
    // window would block the main window while it is open.
    QCOMPARE(OpenInfoWindows().size(), 1);
    QVERIFY(!OpenInfoWindows().first()->isModal());
}

void AboutWindowTest::reopenedWindowShowsTheSameVersion() {
    ClickInfo();
    // QPointer turns null when the object it watches is deleted, which is how the test can see the
    // destruction without touching a dead window.
    QPointer<Info> first = OpenInfoWindows().value(0);
    QCOMPARE(Find<QLabel>(*first, QStringLiteral("Label2"))->text(),
             QStringLiteral("Version 1.1    (27 March 2014)"));
    first->close();
    // The deletion may wait for the event loop, so this runs events until the pointer is null. The
    // next click then has to build a new window instead of showing the old one again.
    QTRY_VERIFY(first.isNull());  // closing destroys it
    ClickInfo();
    QCOMPARE(OpenInfoWindows().size(), 1);
    QCOMPARE(Find<QLabel>(*OpenInfoWindows().first(), QStringLiteral("Label2"))->text(),
             QStringLiteral("Version 1.1    (27 March 2014)"));
}

void AboutWindowTest::looks() {
    ClickInfo();
    Info& info = *OpenInfoWindows().first();
    QCOMPARE(info.windowTitle(), QStringLiteral("Info"));
    QCOMPARE(info.size(), QSize(342, 185));
    QCOMPARE(info.palette().color(QPalette::Window), QColor(255, 255, 255));
    const auto* title = Find<QLabel>(info, QStringLiteral("Label1"));
    QCOMPARE(title->text(), QStringLiteral("TAVO CW Telemetry Decoder"));
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 64, 0));
    QVERIFY(title->font().bold());
    QCOMPARE(Find<QLabel>(info, QStringLiteral("Label8"))->text(), QStringLiteral("QY7KLM"));
    QCOMPARE(Find<QLabel>(info, QStringLiteral("Label6"))->text(), QStringLiteral("Homepage:"));
    QCOMPARE(Find<QLabel>(info, QStringLiteral("Label7"))->text(), QStringLiteral("e-mail:"));
    // The two link labels are held to blue, underlined and not empty; their wording is left open.
    for (const char* link : {"Label4", "Label5"}) {
        const auto* label = Find<QLabel>(info, QLatin1String(link));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(label->font().underline());
        QVERIFY(!label->text().isEmpty());
    }
    QCOMPARE(Find<QLabel>(info, QStringLiteral("Image1"))->pixmap().size(), QSize(100, 80));
    QVERIFY(!info.windowIcon().isNull());
}

void AboutWindowTest::livesBesideTheMainWindow() {
    ClickInfo();
    window_->close();
    // Closing the main window must not take the about window along, unlike File/Exit in
    // fileExitClosesIt().
    QCOMPARE(OpenInfoWindows().size(), 1);
    window_->show();
    // The main window keeps working while it is open.
    Find<QLineEdit>(*window_, QStringLiteral("Text7"))->setText(QStringLiteral("still here"));
    QCOMPARE(OpenInfoWindows().size(), 1);
}

void AboutWindowTest::fileExitClosesIt() {
    ClickInfo();
    Find<QAction>(*window_, QStringLiteral("MenuFileExit"))->trigger();
    // Checked straight after the trigger with no wait, so the exit action has to close both
    // windows before it returns.
    QCOMPARE(OpenInfoWindows().size(), 0);
    QVERIFY(!window_->isVisible());
}

}  // namespace tavo::ui

// Supplies main(), which creates the application object and runs the test slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tavo::ui::AboutWindowTest)
#include "about_window_test.moc"
