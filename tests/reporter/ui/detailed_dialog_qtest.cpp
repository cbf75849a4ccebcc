/*
 * Tests DetailedDialog directly, without the companion, by building it from a DialogRequest made
 * by TestRequest in a temporary folder that is new for every test, so each test starts with its
 * own state file. The cases cover how the band of checkboxes and support link under the buttons is
 * sized, which tabs exist and which is current, the collapsed and expanded geometry, what closing
 * leaves in the outcome, and how size, position, window state and column widths are written to the
 * state file and read back. Sizes are compared as client sizes, converted from outer window sizes
 * with Client.
 */
#include "reporter/ui/detailed_dialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "reporter/ui/click_label.h"
#include "reporter/ui/dialog_test_support.h"
#include "reporter/ui/state_file.h"

namespace rudevudid::ui {

class DetailedDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder_;

    // Flags default to 399; tests OR in named bits such as kOpenExpanded or kHelpShown on top of
    // it.
    DialogRequest Request(int dialogFlags = 399) {
        DialogRequest request = TestRequest("detailed", *folder_);
        request.dialogFlags = dialogFlags;
        return request;
    }

    // Turns an outer window size into the dialog's client size. It removes one frame width per
    // side horizontally, and two frame heights plus the caption vertically.
    static QSize Client(QSize outer) {
        return outer - QSize(2 * kFrameWidth, 2 * kFrameHeight + kCaptionHeight);
    }

  private slots:
    void init() { folder_ = std::make_unique<QTemporaryDir>(); }

    void bandHeightFollowsTheBoxes_data() {
        QTest::addColumn<int>("mailMethod");
        QTest::addColumn<int>("dialogFlags");
        QTest::addColumn<QString>("supportUrl");
        QTest::addColumn<int>("band");
        QTest::newRow("copy box only") << 0 << 399 << "" << 20;
        QTest::newRow("send and screenshot") << 1 << 399 << "" << 34;
        QTest::newRow("copy and support link") << 0 << 399 << "https://example.com" << 34;
        QTest::newRow("support link only") << 0 << (399 & ~0x04) << " https://x " << 20;
        QTest::newRow("send without screenshot") << 1 << (399 & ~0x104) << "" << 20;
        QTest::newRow("nothing") << 0 << (399 & ~0x04) << "  " << 0;
    }

    void bandHeightFollowsTheBoxes() {
        QFETCH(int, mailMethod);
        QFETCH(int, dialogFlags);
        QFETCH(QString, supportUrl);
        QFETCH(int, band);
        DialogRequest request = Request(dialogFlags);
        request.mailMethod = mailMethod;
        request.supportUrl = supportUrl;
        DetailedDialog dialog(request);
        QCOMPARE(dialog.Band(), band);
    }

    // The first two pages are always present; 0x10 adds Modules and Processes, and 0x20 adds
    // Assembler and CPU. initialTab names a page in the full six-page order, so in "assembler
    // without modules" 4 lands on tab index 2. A page that is absent, or an index past the end
    // like 9, falls back to tab 0.
    void tabsFollowTheReportFlags_data() {
        QTest::addColumn<int>("reportFlags");
        QTest::addColumn<int>("initialTab");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("current");
        const QStringList all{"General", "Call Stack", "Modules", "Processes", "Assembler", "CPU"};
        QTest::newRow("all pages, CPU first") << 0x30 << 5 << all << 5;
        QTest::newRow("no assembler, asked for it") << 0x10 << 4 << all.mid(0, 4) << 0;
        QTest::newRow("assembler without modules")
            << 0x20 << 4 << QStringList{"General", "Call Stack", "Assembler", "CPU"} << 2;
        QTest::newRow("two pages") << 0 << 1 << all.mid(0, 2) << 1;
        QTest::newRow("out of range") << 0x30 << 9 << all << 0;
    }

    void tabsFollowTheReportFlags() {
        QFETCH(int, reportFlags);
        QFETCH(int, initialTab);
        QFETCH(QStringList, titles);
        QFETCH(int, current);
        DialogRequest request = Request(399 | kOpenExpanded);
        request.reportFlags = reportFlags;
        request.initialTab = initialTab;
        DetailedDialog dialog(request);
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        QStringList shown;
        for (int i = 0; i < tabs->count(); ++i) {
            shown << tabs->tabText(i);
        }
        QCOMPARE(shown, titles);
        QCOMPARE(tabs->currentIndex(), current);
        QCOMPARE(int(dialog.CurrentPage()->Kind()), int(dialog.Tabs()[current]));
        // Each page heading is request text 6 + 2k for a page of kind k, so a page of kind 2 shows
        // Text(10).
        QCOMPARE(dialog.CurrentPage()->findChild<QLabel*>("heading")->text(),
                 request.Text(6 + 2 * int(dialog.Tabs()[current])));
    }

    void textPagesShowTheReportReadOnly() {
        DialogRequest request = Request(399 | kOpenExpanded);
        request.general = "RudevuDid 6.0.6\r\n\r\n  1.1 Start Date: today\r\n";
        DetailedDialog dialog(request);
        dialog.show();
        QTextEdit* view = dialog.CurrentPage()->TextView();
        QVERIFY(view);
        QVERIFY(view->isReadOnly());
        // CR LF pairs become plain line breaks and the trailing break is dropped. The view is
        // read-only, uses the fixed font on white, and starts with the cursor at the top.
        QCOMPARE(view->toPlainText(), QString("RudevuDid 6.0.6\n\n  1.1 Start Date: today"));
        QCOMPARE(view->document()->defaultFont(), dialog.Fonts().fixed);
        QCOMPARE(view->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(view->textCursor().position(), 0);
    }

    void collapsedFitsTheMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("short") << "Boom";
        QTest::newRow("lines") << "First line\r\n\r\nThird line";
        QTest::newRow("wider than 640") << QString("wide ").repeated(60);
    }

    // The collapsed width is the widest of the button caption line and each message line, plus 16
    // and the frame, clamped to 340..640. If the widest line is 200 px and frame is 80, the width
    // is 296, which rises to 340. A 700 px line gives 640, and longer text must wrap.
    void collapsedFitsTheMessage() {
        QFETCH(QString, message);
        DialogRequest request = Request();
        request.message = message;
        DetailedDialog dialog(request);
        dialog.show();
        QVERIFY(!dialog.Expanded());
        const QFontMetrics metrics(dialog.Fonts().message);
        const int frame = 2 * kFrameWidth + 58;
        int widest =
            metrics.horizontalAdvance("&Send this error via Internet    &Copy to Clipboard");
        for (const QString& line : QtLines(message).split('\n')) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        const QSize outer = dialog.CollapsedSize();
        QCOMPARE(outer.width(), std::clamp(widest + 16 + frame, 340, 640));
        // The height must fit the 86 px of fixed content plus the band on top of the window frame
        // and caption.
        QVERIFY(outer.height() >= 2 * kFrameHeight + kCaptionHeight + 86 + dialog.Band());
        QCOMPARE(dialog.size(), Client(outer));
        auto* area = Find<QLabel>(dialog, "message");
        QCOMPARE(area->text(), QtLines(message));
        QCOMPARE(area->geometry().topLeft(), QPoint(48, 8));
        QCOMPARE(area->width(), outer.width() - frame);
        QVERIFY(!Find<QTabWidget>(dialog, "tabs")->isVisible());
        QCOMPARE(Find<QPushButton>(dialog, "details")->text(), QString("&Details >>"));
        // The buttons stay below the message.
        QVERIFY(Find<QPushButton>(dialog, "ok")->y() >= area->geometry().bottom());
    }

    // 400 repeats of "wide " cannot fit in the 640 px cap, so the extra text has to show up as
    // added height.
    void wideMessagesWrapIntoTheHeight() {
        DialogRequest narrow = Request();
        narrow.message = "x";
        DialogRequest wide = Request();
        wide.message = QString("wide ").repeated(400);
        const int extra = DetailedDialog(wide).CollapsedSize().height() -
                          DetailedDialog(narrow).CollapsedSize().height();
        QVERIFY2(extra > 0, qPrintable(QString::number(extra)));
    }

    // Four handled exceptions make "terminate" appear, labelled "&Restart", and mailMethod 1 with
    // the support URL fills both band rows, so the band is 34. The default expanded outer size is
    // 745 by 468 plus the band.
    void expandedLayout() {
        DialogRequest request = Request(399 | kOpenExpanded | kHelpShown);
        request.exceptionsHandled = 4;
        request.mailMethod = 1;
        request.choices.sendReport = true;
        request.supportUrl = "https://example.com/support";
        DetailedDialog dialog(request);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int band = dialog.Band();
        QCOMPARE(band, 34);
        QCOMPARE(dialog.size(), Client({745, 468 + band}));
        const int cx = dialog.width();
        const int cy = dialog.height();
        // The tabs start 52 px down under the message and leave 90 px plus the band below them for
        // the button row and margins.
        QCOMPARE(Find<QTabWidget>(dialog, "tabs")->geometry(),
                 QRect(4, 52, cx - 8, cy - 90 - band));
        auto* message = Find<QLabel>(dialog, "message");
        QCOMPARE(message->geometry(), QRect(48, 8, cx - 56, 42));
        QCOMPARE(message->text(), QtLines(request.Text(4)));
        const int w = dialog.ButtonWidth();
        QVERIFY(w >= 75);
        // The button row sits 32 px above the band, and every button is w wide and 25 high.
        const int y = cy - band - 32;
        QCOMPARE(Find<QPushButton>(dialog, "terminate")->geometry(), QRect(5, y, w, 25));
        QCOMPARE(Find<QPushButton>(dialog, "terminate")->text(), QString("&Restart"));
        QCOMPARE(Find<QPushButton>(dialog, "help")->geometry(), QRect(w + 13, y, w, 25));
        // OK is centred but never overlaps Help, which ends at 2w + 13; 8 px more gives 2w + 21.
        // With w = 75 and cx = 400 the centre is 162 but the floor is 171, so OK goes to 171.
        QCOMPARE(Find<QPushButton>(dialog, "ok")->geometry(),
                 QRect(std::max((cx - w) / 2, 2 * w + 21), y, w, 25));
        QCOMPARE(Find<QPushButton>(dialog, "details")->geometry(), QRect(cx - w - 5, y, w, 25));
        QCOMPARE(Find<QPushButton>(dialog, "details")->text(), QString("<< &Details"));
        // Send and copy split the first band row in two halves with 4 px margins. The screenshot
        // box sits 16 px lower, indented to 23, and the support link is right-aligned on that
        // second row.
        QCOMPARE(Find<QCheckBox>(dialog, "send")->geometry(), QRect(4, y + 34, (cx - 8) / 2, 16));
        QCOMPARE(Find<QCheckBox>(dialog, "copy")->geometry(),
                 QRect(cx - (cx - 8) / 2 - 4, y + 34, (cx - 8) / 2, 16));
        QCOMPARE(Find<QCheckBox>(dialog, "screenshot")->geometry(), QRect(23, y + 50, cx / 2, 16));
        auto* support = Find<ClickLabel>(dialog, "support");
        QCOMPARE(support->geometry().right() + 1, cx - 4);
        QCOMPARE(support->y(), y + 34 + 16);
        QCOMPARE(support->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QVERIFY(Find<QCheckBox>(dialog, "send")->isChecked());
        QVERIFY(Find<QCheckBox>(dialog, "screenshot")->isEnabled());
        QCOMPARE(dialog.focusWidget(), Find<QPushButton>(dialog, "ok"));
    }

    // Only kCustomLook gives the grey window colour and flat buttons; the plain dialog keeps
    // raised buttons.
    void customLookColoursAndFlatButtons() {
        DetailedDialog plain(Request());
        QVERIFY(!Find<QPushButton>(plain, "ok")->isFlat());
        DetailedDialog custom(Request(399 | kCustomLook));
        QCOMPARE(custom.palette().color(QPalette::Window), QColor(212, 208, 200));
        QVERIFY(Find<QPushButton>(custom, "ok")->isFlat());
    }

    // Collapsing must write WindowsState "1" straight to the state file, since it is read back
    // without the dialog closing.
    void detailsTogglesAndTheClassicLinkHidesIt() {
        DetailedDialog dialog(Request());
        dialog.show();
        auto* details = Find<QPushButton>(dialog, "details");
        QTest::mouseClick(details, Qt::LeftButton);
        QVERIFY(dialog.Expanded());
        QVERIFY(Find<QTabWidget>(dialog, "tabs")->isVisible());
        QTest::mouseClick(details, Qt::LeftButton);
        QVERIFY(!dialog.Expanded());
        QCOMPARE(StateFile(dialog.Request().stateFile).Read("Coordinates", "WindowsState"),
                 QString("1"));

        DialogRequest fromClassic = Request();
        // A dialog reached from the classic one opens expanded and hides the Details button, so it
        // cannot be collapsed.
        fromClassic.switchedFromClassic = true;
        DetailedDialog switched(fromClassic);
        switched.show();
        QVERIFY(switched.Expanded());
        QVERIFY(!Find<QPushButton>(switched, "details")->isVisible());
    }

    // The dialog's own buttons and the close box all end with kind 0. Only the terminate button
    // sets terminateRequested.
    void closingLeavesTheBoxesInTheChoices_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("terminate");
        QTest::newRow("OK") << "ok" << true << false << false;
        QTest::newRow("restart, unticked send") << "terminate" << false << true << true;
        QTest::newRow("close box") << "" << false << true << false;
    }

    void closingLeavesTheBoxesInTheChoices() {
        QFETCH(QString, button);
        QFETCH(bool, send);
        QFETCH(bool, copy);
        QFETCH(bool, terminate);
        DialogRequest request = Request();
        request.mailMethod = 3;
        request.exceptionsHandled = 10;
        // Send and screenshot start ticked and copy unticked, as the checks below expect.
        // mailMethod 3 offers sending, and ten handled exceptions offer terminate.
        request.choices = {true, true, false};
        DetailedDialog dialog(request);
        QSignalSpy finished(&dialog, &ReporterDialog::Finished);
        dialog.show();
        auto* sendBox = Find<QCheckBox>(dialog, "send");
        auto* screenshot = Find<QCheckBox>(dialog, "screenshot");
        QVERIFY(sendBox->isChecked());
        QVERIFY(screenshot->isChecked());
        if (!send) {
            sendBox->click();
            // Unticking send disables the screenshot box but leaves it ticked, which is why
            // attachScreenshot still reads true in the outcome.
            QVERIFY(!screenshot->isEnabled());
        }
        if (copy) {
            Find<QCheckBox>(dialog, "copy")->click();
        }
        if (button.isEmpty()) {
            dialog.close();
        } else {
            QTest::mouseClick(Find<QPushButton>(dialog, button.toLatin1()), Qt::LeftButton);
        }
        QCOMPARE(finished.count(), 1);
        const DialogOutcome& outcome = dialog.Outcome();
        QCOMPARE(outcome.kind, 0);
        QCOMPARE(outcome.choices.sendReport, send);
        QCOMPARE(outcome.choices.attachScreenshot, true);
        QCOMPARE(outcome.choices.copyToClipboard, copy);
        QCOMPARE(outcome.terminateRequested, terminate);
    }

    // Help only emits CustomButtonClicked. The dialog stays open until CloseForCustomButton, which
    // finishes it with kind 0, just as the companion does when told to close.
    void helpAsksTheReporterAndClosesWhenTold() {
        DetailedDialog dialog(Request(399 | kHelpShown));
        QSignalSpy asked(&dialog, &ReporterDialog::CustomButtonClicked);
        QSignalSpy finished(&dialog, &ReporterDialog::Finished);
        dialog.show();
        QTest::mouseClick(Find<QPushButton>(dialog, "help"), Qt::LeftButton);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(finished.count(), 0);
        dialog.CloseForCustomButton();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.Outcome().kind, 0);
    }

    // The dialog is destroyed at the end of the block after OK, so everything below reads what was
    // stored on close.
    void stateFileKeepsSizePositionAndColumns() {
        const DialogRequest request = Request(399 | kOpenExpanded);
        {
            DetailedDialog dialog(request);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.resize(600, 400);
            dialog.move(20, 30);
            QTRY_COMPARE(dialog.size(), QSize(600, 400));
            auto* list = dialog.CurrentPage() ? dialog.findChild<QTabWidget*>("tabs") : nullptr;
            QVERIFY(list);
            list->setCurrentIndex(1);
            // Widening column 2 on tab index 1 is the one column change; it must show up as Col2 =
            // 150.
            dialog.CurrentPage()->List()->header()->resizeSection(2, 150);
            QTest::mouseClick(Find<QPushButton>(dialog, "ok"), Qt::LeftButton);
        }
        const StateFile state(request.stateFile);
        // The stored height leaves the band out: a 400 px client is stored as 400 plus the frame
        // and caption, minus the band. The band is taken from a fresh dialog built from the same
        // request.
        const int band = DetailedDialog(request).Band();
        QCOMPARE(state.ReadInt("Coordinates", "Width", 0), 600 + 2 * kFrameWidth);
        QCOMPARE(state.ReadInt("Coordinates", "Height", 0),
                 400 + 2 * kFrameHeight + kCaptionHeight - band);
        QCOMPARE(state.ReadInt("Coordinates", "Left", -1), 20);
        QCOMPARE(state.ReadInt("Coordinates", "Top", -1), 30);
        QCOMPARE(state.ReadInt("Coordinates", "WindowsState", 0), 1);
        QCOMPARE(state.ReadInt("Coordinates", "Col2", 0), 150);
        // Untouched columns are stored too, at 61 and 200 px.
        QCOMPARE(state.ReadInt("Coordinates", "Col5", 0), 61);
        QCOMPARE(state.ReadInt("Coordinates", "Col4", 0), 200);

        DialogRequest again = request;
        again.initialTab = 1;
        // Reopening on the same tab must restore the client size, position and column width.
        DetailedDialog dialog(again);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(600, 400));
        QCOMPARE(dialog.pos(), QPoint(20, 30));
        QCOMPARE(dialog.CurrentPage()->List()->header()->sectionSize(2), 150);
    }

    void aStoredPlaceOffTheScreenIsPulledBackOntoIt_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("beyond the right and bottom") << 5000 << 4000;
        QTest::newRow("above and left") << -900 << -700;
    }

    // The stored position is placed off the work area, and the outer rectangle is the stored 500
    // by 300 plus the band. It must end up fully inside the area, flush with the edge it crossed:
    // right and bottom for large values, left and top for negative ones.
    void aStoredPlaceOffTheScreenIsPulledBackOntoIt() {
        QFETCH(int, left);
        QFETCH(int, top);
        const DialogRequest request = Request(399 | kOpenExpanded);
        const StateFile state(request.stateFile);
        state.Write("Coordinates", "Width", "500");
        state.Write("Coordinates", "Height", "300");
        state.Write("Coordinates", "Left", QString::number(left));
        state.Write("Coordinates", "Top", QString::number(top));
        DetailedDialog dialog(request);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect area = ActiveWorkArea();
        const QRect outer(dialog.pos(), QSize(500, 300 + dialog.Band()));
        QVERIFY2(area.contains(outer), qPrintable(QString("%1,%2").arg(outer.x()).arg(outer.y())));
        QCOMPARE(left > 0 ? outer.right() : outer.left(), left > 0 ? area.right() : area.left());
        QCOMPARE(top > 0 ? outer.bottom() : outer.top(), top > 0 ? area.bottom() : area.top());
    }

    // With no stored size or position, the default outer size, including the band, is centred on
    // the active monitor.
    void withoutAStoredPlaceItIsCentredWithItsBand() {
        const DialogRequest request = Request(399 | kOpenExpanded);
        DetailedDialog dialog(request);
        dialog.show();
        QCOMPARE(dialog.pos(), CentreOnActiveMonitor(745, 468 + dialog.Band()));
    }

    // A stored WindowsState of 3 reopens maximised. Closing while maximised keeps the stored 700
    // by 420 instead of the maximised size.
    void aStoredMaximisedStateReopensMaximised() {
        const DialogRequest request = Request(399 | kOpenExpanded);
        const StateFile state(request.stateFile);
        state.Write("Coordinates", "Width", "700");
        state.Write("Coordinates", "Height", "420");
        state.Write("Coordinates", "WindowsState", "3");
        {
            DetailedDialog dialog(request);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTRY_VERIFY(dialog.isMaximized());
            QTest::mouseClick(Find<QPushButton>(dialog, "ok"), Qt::LeftButton);
        }
        QCOMPARE(state.ReadInt("Coordinates", "WindowsState", 0), 3);
        QCOMPARE(state.ReadInt("Coordinates", "Width", 0), 700);
        QCOMPARE(state.ReadInt("Coordinates", "Height", 0), 420);
    }

    // Switching away from the Modules page writes all seven ColMod widths, even though none was
    // resized.
    void leavingTheModulesPageWritesEveryColumn() {
        DialogRequest request = Request(399 | kOpenExpanded);
        request.initialTab = 2;
        DetailedDialog dialog(request);
        dialog.show();
        QCOMPARE(dialog.CurrentPage()->Kind(), PageKind::kModules);
        Find<QTabWidget>(dialog, "tabs")->setCurrentIndex(0);
        const StateFile state(request.stateFile);
        // Entry 0 is never read by the loop; ColMod0 is checked separately because it depends on
        // the list font.
        const int expected[] = {-1, 96, 175, 50, 54, 712, 80};
        for (int i = 1; i < 7; ++i) {
            QCOMPARE(state.ReadInt("Coordinates", QString("ColMod%1").arg(i), -1), expected[i]);
        }
        const int handle = state.ReadInt("Coordinates", "ColMod0", -1);
        QCOMPARE(handle, DefaultColumnWidth(PageKind::kModules, 0, dialog.Fonts().list));
        QVERIFY(handle >= 80);
        // The first column has to fit 16 digits plus 24 px in the list font, and is never under
        // 80. Nothing is written for the generic Col0 key.
        QVERIFY(handle >=
                QFontMetrics(dialog.Fonts().list).horizontalAdvance("0000000000000000") + 24);
        QCOMPARE(state.Read("Coordinates", "Col0"), QString());
    }
};

}  // namespace rudevudid::ui

QTEST_MAIN(rudevudid::ui::DetailedDialogTest)
#include "detailed_dialog_qtest.moc"
