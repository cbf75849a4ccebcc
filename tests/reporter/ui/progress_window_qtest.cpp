/*
 * Tests ProgressWindow on its own (layout, painted picture, placement, clamping, closing) and
 * through a Companion reached over a CompanionLink that sends JSON messages and reads the answers.
 * Each test gets a fresh link in init, and cleanup drops it and deletes every top-level window so
 * no window outlives its test. Answers are read back with Next in the order sent, and window
 * changes are awaited with qWaitFor for up to 20 seconds.
 */
#include "reporter/ui/progress_window.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include "companion_link.h"
#include "dialog_test_support.h"
#include "reporter/ui/send_bitmap.h"

namespace rudevudid::ui {

// The send progress window alone, and driven through the companion over a real socket pair.
class ProgressWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // Created anew in init and reset in cleanup; companion() reads through it.
    std::unique_ptr<CompanionLink> link_;

    Companion* companion() const { return link_->companion(); }

    // A progress request built on TestRequest in this test's folder; dialogFlags is 399 unless a
    // test passes 0.
    DialogRequest Request(bool foreground, int dialogFlags = 399) {
        DialogRequest request = TestRequest("progress", folder_);
        request.foreground = foreground;
        request.dialogFlags = dialogFlags;
        return request;
    }

    // True once the companion has a progress window and it is visible, polled for up to 20
    // seconds.
    bool WaitForProgress() {
        return QTest::qWaitFor(
            [&] { return companion()->Progress() && companion()->Progress()->isVisible(); }, 20000);
    }

    // A show message for a progress dialog with the given id and foreground flag and a fixed first
    // text.
    static QJsonObject ShowProgress(int id, bool foreground) {
        return {{"type", "show"},
                {"id", id},
                {"dialog", "progress"},
                {"foreground", foreground},
                {"text", "Resolving DNS..."}};
    }

  private slots:
    void init() {
        link_ = std::make_unique<CompanionLink>();
        QVERIFY(link_->Connected());
    }

    void cleanup() {
        link_.reset();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            delete window;
        }
    }

    // The client area is 261 x 55, with the text label above the bar and both 204 wide. The bar
    // runs from 0 to 100 and starts at 0, and the window stays on top with no close button.
    void layoutFollowsTheTemplate() {
        ProgressWindow window(Request(true));
        QCOMPARE(window.windowTitle(), QString("Send."));
        QCOMPARE(window.size(), QSize(261, 55));
        QCOMPARE(window.findChild<QLabel*>("text")->geometry(), QRect(47, 10, 204, 16));
        auto* bar = window.findChild<QProgressBar*>("bar");
        QCOMPARE(bar->geometry(), QRect(47, 26, 204, 16));
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
    }

    // Only fully opaque pixels of the 32 x 32 picture are compared against the grab at offset (8,
    // 8). Requiring more than 100 of them keeps the test from passing on a nearly transparent
    // picture.
    void theSendPictureIsPaintedAtItsPlace() {
        const QImage picture = SendBitmap().toImage();
        QCOMPARE(picture.size(), QSize(32, 32));
        ProgressWindow window(Request(true, 0));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        // Opaque pixels of the picture appear at (8, 8) on the window.
        int compared = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    QCOMPARE(shot.pixelColor(x + 8, y + 8).rgb(), pixel.rgb());
                    ++compared;
                }
            }
        }
        QVERIFY(compared > 100);
    }

    void placement_data() {
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QPoint>("expected");
        // The outer window is 267 x 79 with the frame and caption.
        QTest::newRow("centred") << true << QRect(0, 0, 1024, 768) << QPoint(378, 344);
        QTest::newRow("centred on a second monitor")
            << true << QRect(1024, 0, 1280, 1000) << QPoint(1530, 460);
        // A work area smaller than the window still centres it: (200 - 267) / 2 = -33.5 and (60 -
        // 79) / 2 = -9.5 become -34 and -10, so halves round down and the position may go
        // negative.
        QTest::newRow("centred on a work area smaller than the window")
            << true << QRect(0, 0, 200, 60) << QPoint(-34, -10);
        // The corner puts the outer window flush with the right and bottom edges: 1024 - 267 = 757
        // and 768 - 79 = 689. Above a panel, 24 + 1032 - 79 = 977.
        QTest::newRow("bottom-right corner") << false << QRect(0, 0, 1024, 768) << QPoint(757, 689);
        QTest::newRow("corner above a bottom panel")
            << false << QRect(0, 24, 1920, 1032) << QPoint(1653, 977);
    }

    void placement() {
        QFETCH(bool, foreground);
        QFETCH(QRect, workArea);
        QFETCH(QPoint, expected);
        QCOMPARE(ProgressWindow::Placement(foreground, workArea), expected);
    }

    // A background window is a Tool window that does not stay on top, shows without taking focus
    // and is already placed in the corner of the active work area.
    void backgroundWindowIsAQuietToolWindow() {
        ProgressWindow window(Request(false, 0));
        QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(window.testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(window.pos(), ProgressWindow::Placement(false, ActiveWorkArea()));
    }

    void percentStaysInRange() {
        ProgressWindow window(Request(true));
        static constexpr struct {
            int given;
            int shown;
        } kCases[] = {{0, 0}, {37, 37}, {100, 100}, {-5, 0}, {250, 100}};
        for (const auto& c : kCases) {
            window.SetPercent(c.given);
            QCOMPARE(window.Percent(), c.shown);
        }
    }

    // Escape and close() both leave the window up; only CloseWindow hides it.
    void userCannotCloseIt() {
        ProgressWindow window(Request(true));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_Escape);
        window.close();
        QVERIFY(window.isVisible());
        window.CloseWindow();
        QVERIFY(!window.isVisible());
    }

    // Runs one progress window through its messages. Show is answered with a result for id 4 and
    // shown true, and text and bar updates apply separately. progress-update sets both at once,
    // with 62.6 rounded to 63, and a percent given as a string is ignored while the text is kept.
    void companionShowsUpdatesAndCloses() {
        link_->Send(ShowProgress(4, true));
        const QJsonObject answer = link_->Next();
        QCOMPARE(answer.value("type").toString(), QString("result"));
        QCOMPARE(answer.value("id").toInt(), 4);
        QCOMPARE(answer.value("shown").toBool(), true);
        QVERIFY(WaitForProgress());
        QCOMPARE(companion()->Progress()->Text(), QString("Resolving DNS..."));

        link_->Send(
            {{"type", "progress-text"}, {"text", "Message 1/2: Connecting with server..."}});
        link_->Send({{"type", "progress-bar"}, {"percent", 40}});
        QVERIFY(QTest::qWaitFor([&] { return companion()->Progress()->Percent() == 40; }, 20000));
        QCOMPARE(companion()->Progress()->Text(),
                 QString("Message 1/2: Connecting with server..."));

        // One message for both; a field left out keeps its value, a mistyped one is ignored.
        link_->Send(
            {{"type", "progress-update"}, {"text", "Sending message..."}, {"percent", 62.6}});
        QVERIFY(QTest::qWaitFor([&] { return companion()->Progress()->Percent() == 63; }, 20000));
        QCOMPARE(companion()->Progress()->Text(), QString("Sending message..."));
        link_->Send({{"type", "progress-update"}, {"percent", "90"}});
        link_->Send({{"type", "progress-update"}, {"percent", 95}});
        QVERIFY(QTest::qWaitFor([&] { return companion()->Progress()->Percent() == 95; }, 20000));
        QCOMPARE(companion()->Progress()->Text(), QString("Sending message..."));

        // A message box while the window is up: both on screen, the box answers.
        link_->Send({{"type", "show"}, {"id", 5}, {"dialog", "messagebox"}, {"caption", "Error."}});
        // A message box opened while the progress window is up leaves the window visible. Enter
        // answers the box, and that answer, with id 5, is the next message read.
        QVERIFY(QTest::qWaitFor([&] { return companion()->CurrentDialog() != nullptr; }, 20000));
        QVERIFY(companion()->Progress()->isVisible());
        QTest::keyClick(companion()->CurrentDialog(), Qt::Key_Return);
        QCOMPARE(link_->Next().value("id").toInt(), 5);

        // The QPointer becomes null when progress-close deletes the window, which is what the wait
        // checks.
        QPointer<ProgressWindow> window = companion()->Progress();
        link_->Send({{"type", "progress-close"}});
        QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }, 20000));
        QVERIFY(!companion()->Progress());
        // Updates and closes without a window change nothing and are never answered.
        link_->Send({{"type", "progress-text"}, {"text", "late"}});
        link_->Send({{"type", "progress-close"}});
        // The clipboard request is answered, and its answer is the next message read, so the late
        // progress-text and progress-close sent before it produced no answer.
        link_->Send({{"type", "clipboard"}, {"id", 6}, {"text", "x"}});
        QCOMPARE(link_->Next().value("type").toString(), QString("clipboard-done"));
    }

    // A background show places the window at the corner of the active work area.
    void backgroundWindowGoesToTheCorner() {
        link_->Send(ShowProgress(1, false));
        QCOMPARE(link_->Next().value("shown").toBool(), true);
        QVERIFY(WaitForProgress());
        ProgressWindow* window = companion()->Progress();
        QVERIFY(!window->Foreground());
        QCOMPARE(window->pos(), ProgressWindow::Placement(false, ActiveWorkArea()));
    }

    void withoutDisplayItIsNotShown() {
        // Replace(false) swaps in a companion without a display; show is still answered for id 3,
        // but with shown false and no window.
        Companion* blind = link_->Replace(false);
        link_->Send(ShowProgress(3, true));
        const QJsonObject answer = link_->Next();
        QCOMPARE(answer.value("id").toInt(), 3);
        QCOMPARE(answer.value("shown").toBool(), false);
        QVERIFY(!blind->Progress());
    }
};

}  // namespace rudevudid::ui

QTEST_MAIN(rudevudid::ui::ProgressWindowTest)
#include "progress_window_qtest.moc"
