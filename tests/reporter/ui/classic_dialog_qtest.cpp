/*
 * Qt tests for ClassicDialog, each built from a DialogRequest that TestRequest makes over a
 * temporary folder. They show the dialog and check which named children are visible, the captions,
 * the default button and focus, the pixel layout, the outcome each way of closing records, e-mail
 * validation and its storage in the state file, and the auto-close counter. Widgets are found by
 * object name through Find, so the names used here must match the ones the dialog gives its
 * children.
 */
#include "reporter/ui/classic_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "reporter/ui/click_label.h"
#include "reporter/ui/dialog_test_support.h"
#include "reporter/ui/message_box.h"
#include "reporter/ui/state_file.h"

namespace rudevudid::ui {

// QTest runs each private slot as one case, calling init before each; folder_ belongs to the test
// object, so every case shares the same folder.
class ClassicDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    // A request that offers sending by mail (mailMethod 2) with sending already chosen; most cases
    // start from it.
    DialogRequest Mailing() {
        DialogRequest request = TestRequest("classic", folder_);
        request.mailMethod = 2;
        request.choices.sendReport = true;
        return request;
    }

  private slots:
    void init() { QVERIFY(folder_.isValid()); }

    // Each row gives the request's options, a split of all thirteen named widgets into shown and
    // hidden, and the close button's caption.
    void showsWhatTheOptionsOffer_data() {
        QTest::addColumn<int>("mailMethod");
        QTest::addColumn<int>("dialogFlags");
        QTest::addColumn<int>("reportFlags");
        QTest::addColumn<int>("handled");
        QTest::addColumn<int>("terminateOperation");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("closeCaption");
        const QStringList all{"message", "terminate",  "tellUs", "created",    "toSee",
                              "link",    "stepsLabel", "steps",  "emailLabel", "email",
                              "help",    "send",       "close"};
        // Returns the names in `all` that are not in `shown`, so each row checks every widget
        // exactly once.
        auto hiddenOf = [&](const QStringList& shown) {
            QStringList hidden;
            for (const QString& name : all) {
                if (!shown.contains(name)) {
                    hidden << name;
                }
            }
            return hidden;
        };
        const QStringList defaults{"message", "toSee", "link", "close"};
        QTest::newRow("defaults, no delivery")
            << 0 << 399 << 0x30 << 1 << 2 << defaults << hiddenOf(defaults) << "&OK";
        const QStringList sending{"message",    "tellUs", "created", "toSee", "link",
                                  "emailLabel", "email",  "send",    "close"};
        // Offering mail adds the send fields and renames close to "&Don't Send".
        QTest::newRow("mail offered")
            << 2 << 399 << 0x30 << 1 << 2 << sending << hiddenOf(sending) << "&Don't Send";
        const QStringList bare{"message", "close"};
        // Clearing 0x08 from the dialog flags leaves only the message and close visible.
        QTest::newRow("no details link")
            << 0 << (399 & ~0x08) << 0x30 << 1 << 2 << bare << hiddenOf(bare) << "&OK";
        const QStringList everything{"message",    "terminate", "toSee", "link",
                                     "stepsLabel", "steps",     "help",  "close"};
        // Adding 0x200 to the dialog flags and 0x02 to the report flags, with handled 4 and
        // terminate operation 1, shows the steps box, help and the terminate check box.
        QTest::newRow("steps, help, terminate")
            << 0 << (399 | 0x200) << 0x32 << 4 << 1 << everything << hiddenOf(everything) << "&OK";
        const QStringList noTerminate{"message", "toSee", "link", "close"};
        // Terminate operation 0 with handled 9 keeps the terminate check box hidden.
        QTest::newRow("terminate operation nothing")
            << 0 << 399 << 0x30 << 9 << 0 << noTerminate << hiddenOf(noTerminate) << "&OK";
    }

    void showsWhatTheOptionsOffer() {
        QFETCH(int, mailMethod);
        QFETCH(int, dialogFlags);
        QFETCH(int, reportFlags);
        QFETCH(int, handled);
        QFETCH(int, terminateOperation);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QString, closeCaption);
        DialogRequest request = TestRequest("classic", folder_);
        request.mailMethod = mailMethod;
        // Sending counts as chosen whenever a mail method is set, as in Mailing.
        request.choices.sendReport = mailMethod != 0;
        request.dialogFlags = dialogFlags;
        request.reportFlags = reportFlags;
        request.exceptionsHandled = handled;
        request.terminateOperation = terminateOperation;
        ClassicDialog dialog(request);
        dialog.show();
        for (const QString& name : shown) {
            // QVERIFY2 names the failing widget in its message.
            QVERIFY2(Find<QWidget>(dialog, name.toLatin1())->isVisible(), qPrintable(name));
        }
        for (const QString& name : hidden) {
            QVERIFY2(!Find<QWidget>(dialog, name.toLatin1())->isVisible(), qPrintable(name));
        }
        QCOMPARE(Find<QPushButton>(dialog, "close")->text(), closeCaption);
        QCOMPARE(dialog.windowTitle(), QString("Error occurred"));
        // The check box text is checked even when the box is hidden: operation 1 reads
        // "Terminate", any other value "Restart".
        QCOMPARE(Find<QCheckBox>(dialog, "terminate")->text(),
                 terminateOperation == 1 ? QString("Terminate application.")
                                         : QString("Restart application."));
        // The default button, which also holds the focus, is send when mail is offered and close
        // otherwise.
        QPushButton* byDefault =
            mailMethod ? Find<QPushButton>(dialog, "send") : Find<QPushButton>(dialog, "close");
        QVERIFY(byDefault->isDefault());
        QCOMPARE(dialog.focusWidget(), byDefault);
    }

    // Rebuilds the expected geometry step by step with a running y that grows by each widget's
    // height plus its gap (2 under a caption, 12 between groups), so changing one gap shifts every
    // comparison below it.
    void laysOutTopToBottom() {
        DialogRequest request = Mailing();
        request.reportFlags |= kAskSteps;
        request.dialogFlags |= kHelpShown;
        ClassicDialog dialog(request);
        dialog.show();
        const DialogFonts& fonts = dialog.Fonts();
        const int lineHeight = QFontMetrics(fonts.message).height();
        // 419 is the outer window width; the dialog's own width leaves out two frame widths, and
        // its content spans x 8 to 405, 397 pixels wide.
        QCOMPARE(dialog.width(), 419 - 2 * kFrameWidth);

        auto* message = Find<QLabel>(dialog, "message");
        QCOMPARE(message->geometry(),
                 QRect(8, 59, 397, WrappedHeight(fonts.message, request.message, 397)));
        // bottom() is the last pixel row, so +1 is the row below the message and +10 is the gap.
        int y = message->geometry().bottom() + 1 + 10;
        auto* tellUs = Find<QLabel>(dialog, "tellUs");
        QCOMPARE(tellUs->pos(), QPoint(8, y));
        QCOMPARE(tellUs->font().bold(), true);
        y += tellUs->height() + 2;
        auto* created = Find<QLabel>(dialog, "created");
        QCOMPARE(created->pos(), QPoint(8, y));
        y += created->height() + 12;
        auto* toSee = Find<QLabel>(dialog, "toSee");
        auto* link = Find<ClickLabel>(dialog, "link");
        QCOMPARE(toSee->pos(), QPoint(8, y));
        // The link sits on the same row, 8 pixels after the text width of the toSee label.
        QCOMPARE(link->pos(), QPoint(8 + TextWidth(fonts.message, toSee->text()) + 8, y));
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        y += toSee->height() + 12;
        auto* stepsLabel = Find<QLabel>(dialog, "stepsLabel");
        QCOMPARE(stepsLabel->pos(), QPoint(8, y));
        y += stepsLabel->height() + 2;
        auto* steps = Find<QPlainTextEdit>(dialog, "steps");
        // The steps box is four lines of the fixed font plus 8 pixels.
        const int stepsHeight = 4 * QFontMetrics(fonts.fixed).height() + 8;
        QCOMPARE(steps->geometry(), QRect(8, y, 397, stepsHeight));
        // The advance counts the steps box as 4 pixels shorter than its geometry before adding the
        // 12-pixel gap.
        y += stepsHeight - 4 + 12;
        auto* emailLabel = Find<QLabel>(dialog, "emailLabel");
        auto* email = Find<QLineEdit>(dialog, "email");
        QCOMPARE(emailLabel->text(), QString("Email address (optional): "));
        const int labelWidth = TextWidth(fonts.message, emailLabel->text());
        // The email field starts at the end of the label's text and fills the rest of the
        // 397-pixel width; it is one line plus 8 pixels high.
        QCOMPARE(email->geometry(), QRect(8 + labelWidth, y, 397 - labelWidth, lineHeight + 8));
        // As with the steps box, the advance is 4 pixels less than the field's height, plus the
        // 12-pixel gap.
        y += lineHeight + 4 + 12;

        const int buttonHeight = lineHeight + 10;
        auto* help = Find<QPushButton>(dialog, "help");
        auto* send = Find<QPushButton>(dialog, "send");
        auto* close = Find<QPushButton>(dialog, "close");
        for (QPushButton* button : {help, send, close}) {
            QCOMPARE(button->y(), y);
            QCOMPARE(button->height(), buttonHeight);
            // Each button is at least 75 wide; otherwise it is its caption's width without the
            // accelerator plus 20, so a caption 60 wide gives 80.
            const int expected =
                std::max(75, TextWidth(fonts.message, WithoutAccelerator(button->text())) + 20);
            QCOMPARE(button->width(), expected);
        }
        QCOMPARE(help->x(), 8);
        // Close ends at the right margin, 405, and send ends 8 pixels left of close's left edge
        // (405 minus close's width).
        QCOMPARE(close->x() + close->width(), 405);
        QCOMPARE(send->x() + send->width(), 397 - close->width());
        // windowHeight adds one frame height, the caption, y, the buttons and a 10-pixel bottom
        // margin; the dialog's own height then removes two frame heights and the caption.
        const int windowHeight = kFrameHeight + kCaptionHeight + y + buttonHeight + 10;
        QCOMPARE(dialog.height(), windowHeight - 2 * kFrameHeight - kCaptionHeight);
        // The window is centred using its outer size, 419 by windowHeight.
        QCOMPARE(dialog.pos(), CentreOnActiveMonitor(419, windowHeight));
    }

    // A message of 100000 repeats must be cut to end in "...", so that the whole window, frames
    // and caption included, fits in 768 pixels and the close button stays inside the dialog.
    void aHugeMessageLeavesTheButtonsOnTheScreen() {
        DialogRequest request = DialogRequest::FromJson(
            {{"message", QString("Access violation ").repeated(100000)}, {"mailMethod", 2}});
        // Uses the same state file path as Mailing, under folder_.
        request.stateFile = Mailing().stateFile;
        ClassicDialog dialog(request);
        dialog.show();
        QVERIFY(Find<QLabel>(dialog, "message")->text().endsWith("..."));
        const QRect close = Find<QPushButton>(dialog, "close")->geometry();
        QVERIFY(close.bottom() < dialog.height());
        QVERIFY2(dialog.height() + 2 * kFrameHeight + kCaptionHeight <= 768,
                 qPrintable(QString::number(dialog.height())));
    }

    // kind is the outcome kind each action records: 0 for the buttons, the close box and escape,
    // and 3 for the details link; sendReport is the choice left afterwards.
    void commandsSetTheChoices_data() {
        QTest::addColumn<int>("mailMethod");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("sendReport");
        QTest::newRow("send") << 2 << "send" << 0 << true;
        QTest::newRow("don't send") << 2 << "close" << 0 << false;
        QTest::newRow("close box keeps sending") << 2 << "closeBox" << 0 << true;
        QTest::newRow("escape keeps sending") << 2 << "escape" << 0 << true;
        QTest::newRow("link") << 2 << "link" << 3 << true;
        // Not offered (a duplicate in the log): the pipeline's choice stands.
        QTest::newRow("OK without offer") << -2 << "close" << 0 << true;
    }

    void commandsSetTheChoices() {
        QFETCH(int, mailMethod);
        QFETCH(QString, action);
        QFETCH(int, kind);
        QFETCH(bool, sendReport);
        DialogRequest request = Mailing();
        // A negative mailMethod in the data marks the request as already logged, with the method
        // taken as its absolute value.
        request.mailMethod = std::abs(mailMethod);
        request.alreadyLogged = mailMethod < 0;
        ClassicDialog dialog(request);
        QSignalSpy finished(&dialog, &ReporterDialog::Finished);
        dialog.show();
        // Waiting until the window is exposed lets the key and mouse events reach a mapped window
        // before the outcome is read.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (action == "closeBox") {
            dialog.close();
        } else if (action == "escape") {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else if (action == "link") {
            QTest::mouseClick(Find<ClickLabel>(dialog, "link"), Qt::LeftButton);
        } else {
            QTest::mouseClick(Find<QPushButton>(dialog, action.toLatin1()), Qt::LeftButton);
        }
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.Outcome().kind, kind);
        QCOMPARE(dialog.Outcome().choices.sendReport, sendReport);
        QVERIFY(dialog.Outcome().painted);
        QVERIFY(!dialog.isVisible());
    }

    void refusesAnInvalidEmailAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("no at sign") << "ana.example.com";
        QTest::newRow("no dot") << "ana@example";
    }

    // Sending with an invalid address keeps the dialog open without finishing, shows a MessageBox
    // child with the error, and leaves no address in the state file once the box is dismissed.
    void refusesAnInvalidEmailAddress() {
        QFETCH(QString, typed);
        ClassicDialog dialog(Mailing());
        QSignalSpy finished(&dialog, &ReporterDialog::Finished);
        dialog.show();
        QTest::keyClicks(Find<QLineEdit>(dialog, "email"), typed);
        QTest::mouseClick(Find<QPushButton>(dialog, "send"), Qt::LeftButton);
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog.isVisible());
        auto* box = dialog.findChild<MessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QString("Error."));
        QCOMPARE(box->findChild<QLabel*>("text")->text(), QString("Invalid email."));
        QTest::mouseClick(box->DefaultButton(), Qt::LeftButton);
        QCOMPARE(StateFile(dialog.Request().stateFile).Read("User", "Email"), QString());
    }

    void takesAddressStepsAndTerminate() {
        // The address stored beforehand must appear in the email field when the dialog opens.
        StateFile(Mailing().stateFile).Write("User", "Email", "old@example.com");
        DialogRequest request = Mailing();
        request.reportFlags |= kAskSteps;
        request.exceptionsHandled = 5;
        ClassicDialog dialog(request);
        dialog.show();
        auto* email = Find<QLineEdit>(dialog, "email");
        QCOMPARE(email->text(), QString("old@example.com"));
        email->setText("  ana@example.com ");
        // Blank lines and spaces around the steps are trimmed, leaving "printed formula 3" in the
        // outcome.
        Find<QPlainTextEdit>(dialog, "steps")->setPlainText("\n  printed formula 3\n ");
        Find<QCheckBox>(dialog, "terminate")->setChecked(true);
        QTest::mouseClick(Find<QPushButton>(dialog, "send"), Qt::LeftButton);
        const DialogOutcome& outcome = dialog.Outcome();
        QCOMPARE(outcome.email, QString("ana@example.com"));
        QCOMPARE(outcome.steps, QString("printed formula 3"));
        QVERIFY(outcome.terminateRequested);
        // The trimmed address is written back to the state file on send.
        QCOMPARE(StateFile(request.stateFile).Read("User", "Email"), QString("ana@example.com"));
    }

    // With 600 seconds the dialog cannot close during the test; the count rises within 10 s, and a
    // key press or a mouse click in the email field each resets it to 0.
    void userInputRestartsTheAutoCloseCount() {
        DialogRequest request = Mailing();
        request.autoCloseSeconds = 600;
        ClassicDialog dialog(request);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.AutoCloseCount() >= 1, 10000);
        QTest::keyClick(Find<QLineEdit>(dialog, "email"), Qt::Key_A);
        QCOMPARE(dialog.AutoCloseCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.AutoCloseCount() >= 1, 10000);
        QTest::mouseClick(Find<QLineEdit>(dialog, "email"), Qt::LeftButton);
        QCOMPARE(dialog.AutoCloseCount(), 0);
    }

    // kKeepOnTop sets the stay-on-top hint, while kCustomLook leaves the window colour equal to
    // that of the plain dialog.
    void keepOnTopAndCustomLook() {
        DialogRequest request = Mailing();
        ClassicDialog plain(request);
        QVERIFY(!(plain.windowFlags() & Qt::WindowStaysOnTopHint));
        request.dialogFlags |= kKeepOnTop | kCustomLook;
        ClassicDialog special(request);
        QVERIFY(special.windowFlags() & Qt::WindowStaysOnTopHint);
        // The classic dialog keeps the system's look.
        QCOMPARE(special.palette().color(QPalette::Window),
                 plain.palette().color(QPalette::Window));
    }

    // After one untouched second the dialog finishes by itself with kind 0 and keeps sending
    // chosen, the same as the close box.
    void autoCloseEndsItAfterTheSecondsUntouched() {
        DialogRequest request = Mailing();
        request.autoCloseSeconds = 1;
        ClassicDialog dialog(request);
        QSignalSpy finished(&dialog, &ReporterDialog::Finished);
        dialog.show();
        QVERIFY(finished.wait(10000));
        QCOMPARE(dialog.Outcome().kind, 0);
        QVERIFY(dialog.Outcome().choices.sendReport);
    }
};

}  // namespace rudevudid::ui

// QTEST_MAIN creates the application and runs the slots; the .moc include supplies the meta-object
// code that Q_OBJECT needs for a class defined in this .cpp.
QTEST_MAIN(rudevudid::ui::ClassicDialogTest)
#include "classic_dialog_qtest.moc"
