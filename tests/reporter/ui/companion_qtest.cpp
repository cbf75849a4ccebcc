/*
 * Tests the companion process end to end: each test gets a fresh CompanionLink from init, sends
 * JSON messages to the companion, and reads its JSON replies one at a time with Next. A "show"
 * message opens a dialog. The test then works that dialog with QTest and checks the "result"
 * reply, which echoes the request id. "event" replies and "event-reply" answers let the reporter
 * decide about custom buttons, "clipboard" requests are acknowledged with "clipboard-done", and
 * closing the input ends the companion. Cleanup destroys the link first and then deletes every
 * top-level widget left over.
 */
#include "reporter/ui/companion.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "companion_link.h"
#include "reporter/ui/click_label.h"
#include "reporter/ui/detailed_dialog.h"

namespace rudevudid::ui {

// The companion behind a real socket pair, driven from the reporter's end.
class CompanionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CompanionLink> link_;

    Companion* companion() const { return link_->companion(); }

    // Fields are taken by value, so the caller's object is untouched. The type, id and dialog keys
    // always overwrite whatever the caller passed, while the "Boom" message is only a fallback for
    // callers that supply none.
    static QJsonObject Show(int id, const QString& dialog, QJsonObject fields = {}) {
        fields.insert("type", "show");
        fields.insert("id", id);
        fields.insert("dialog", dialog);
        if (!fields.contains("message")) {
            fields.insert("message", "Boom");
        }
        return fields;
    }

    // Looks the control up by object name in whichever dialog the companion shows now. It yields
    // null while no dialog is current, so call it only after WaitForDialog has succeeded.
    template <typename T>
    T* Control(const char* name) {
        if (!companion()->CurrentDialog()) {
            return nullptr;
        }
        return companion()->CurrentDialog()->findChild<T*>(name);
    }

    // Polls for up to 20 seconds until the current dialog is visible and its meta-object inherits
    // the class. The name must therefore be namespace-qualified, as in
    // "rudevudid::ui::ClassicDialog".
    bool WaitForDialog(const char* className) {
        return QTest::qWaitFor(
            [&] {
                ReporterDialog* dialog = companion()->CurrentDialog();
                return dialog && dialog->isVisible() && dialog->inherits(className);
            },
            20000);
    }

  private slots:
    void init() {
        link_ = std::make_unique<CompanionLink>();
        QVERIFY(link_->Connected());
    }

    // Widgets that outlive the companion would otherwise stay open into the next test, so every
    // remaining top-level window is deleted here.
    void cleanup() {
        link_.reset();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            delete window;
        }
    }

    // The request starts with sendReport false. Clicking "send" must come back as kind 0 with
    // sendReport true, which shows the reply carries the dialog's choices and not the request's.
    void classicSendComesBack() {
        link_->Send(Show(7, "classic",
                         {{"mailMethod", 2}, {"choices", QJsonObject{{"sendReport", false}}}}));
        QVERIFY(WaitForDialog("rudevudid::ui::ClassicDialog"));
        QTest::mouseClick(Control<QPushButton>("send"), Qt::LeftButton);
        const QJsonObject result = link_->Next();
        QCOMPARE(result.value("type").toString(), QString("result"));
        QCOMPARE(result.value("id").toInt(), 7);
        QCOMPARE(result.value("shown").toBool(), true);
        QCOMPARE(result.value("painted").toBool(), true);
        QCOMPARE(result.value("kind").toInt(), 0);
        QCOMPARE(result.value("choices").toObject().value("sendReport").toBool(), true);
        QCOMPARE(result.value("terminateRequested").toBool(), false);
    }

    void theClassicLinkLeadsToTheDetailedDialog() {
        link_->Send(Show(1, "classic"));
        QVERIFY(WaitForDialog("rudevudid::ui::ClassicDialog"));
        QTest::mouseClick(Control<ClickLabel>("link"), Qt::LeftButton);
        // The link closes the classic dialog with kind 3 instead of 0. The reporter then asks for
        // the detailed dialog with switchedFromClassic set, which must open already expanded.
        QCOMPARE(link_->Next().value("kind").toInt(), 3);
        link_->Send(Show(2, "detailed", {{"switchedFromClassic", true}, {"exceptionsHandled", 5}}));
        QVERIFY(WaitForDialog("rudevudid::ui::DetailedDialog"));
        QVERIFY(static_cast<DetailedDialog*>(companion()->CurrentDialog())->Expanded());
        QTest::mouseClick(Control<QPushButton>("terminate"), Qt::LeftButton);
        const QJsonObject result = link_->Next();
        QCOMPARE(result.value("id").toInt(), 2);
        QCOMPARE(result.value("kind").toInt(), 0);
        QCOMPARE(result.value("terminateRequested").toBool(), true);
    }

    void helpWaitsForTheReportersAnswer() {
        // The test relies on these flags producing a "help" button to click; clicking it must not
        // close the dialog.
        link_->Send(Show(3, "detailed", {{"dialogFlags", 399 | 0x200}}));
        QVERIFY(WaitForDialog("rudevudid::ui::DetailedDialog"));
        QTest::mouseClick(Control<QPushButton>("help"), Qt::LeftButton);
        const QJsonObject first = link_->Next();
        QCOMPARE(first.value("type").toString(), QString("event"));
        QCOMPARE(first.value("event").toString(), QString("customButton"));
        // Answering with closeDialog false must leave the dialog open. The 100 ms wait gives the
        // companion time to act on the answer before the check below.
        link_->Send({{"type", "event-reply"}, {"id", first.value("id")}, {"closeDialog", false}});
        QTest::qWait(100);
        QVERIFY(companion()->CurrentDialog());
        QTest::mouseClick(Control<QPushButton>("help"), Qt::LeftButton);
        const QJsonObject second = link_->Next();
        // Each click raises a new event with its own id. The answer is matched by that id, and
        // only the second answer, with closeDialog true, lets the result for show id 3 arrive.
        QVERIFY(second.value("id").toInt() != first.value("id").toInt());
        link_->Send({{"type", "event-reply"}, {"id", second.value("id")}, {"closeDialog", true}});
        const QJsonObject result = link_->Next();
        QCOMPARE(result.value("type").toString(), QString("result"));
        QCOMPARE(result.value("id").toInt(), 3);
    }

    // The report is about 10 MiB: 10 << 20 is 10,485,760 'r' bytes after a header with control and
    // escape bytes, so that size and binary content are exercised too.
    void badInputIsSkippedAndTheConversationGoesOn() {
        QByteArray report("RudevuDid 6.0.6\r\n\x01\x02\x1b[31m");
        report.append(QByteArray(10 << 20, 'r'));
        // A non-JSON line, a JSON array, an empty line and a truncated object must all be dropped
        // without a reply, leaving the next valid line to open the message box.
        link_->Write("not json\n[1,2,3]\n\n{\"type\":\"show\",\"id\":\n");
        link_->Write(
            "{\"type\":\"show\",\"id\":4,\"dialog\":\"messagebox\",\"caption\":\"C\xff\",\"text\":"
            "\"" +
            QByteArray("bad \xc3\x28 utf8") + "\",\"unknownField\":[1]}\n");
        QVERIFY(WaitForDialog("rudevudid::ui::MessageBox"));
        // The invalid byte 0xff in the caption is decoded as U+FFFD, and the unknown field is
        // ignored instead of rejecting the message.
        QCOMPARE(companion()->CurrentDialog()->windowTitle(), QString::fromUtf8("C\uFFFD"));
        QTest::keyClick(companion()->CurrentDialog(), Qt::Key_Escape);
        QCOMPARE(link_->Next().value("button").toString(), QString("ok"));
        link_->Send(
            Show(5, "detailed", {{"general", QString::fromLatin1(report)}, {"callStack", "oops"}}));
        QVERIFY(WaitForDialog("rudevudid::ui::DetailedDialog"));
        QTest::mouseClick(Control<QPushButton>("ok"), Qt::LeftButton);
        QCOMPARE(link_->Next().value("id").toInt(), 5);
        // Nothing for the unknown type arrives before the reply to id 7. A show naming an unknown
        // dialog still gets a result, with shown false.
        link_->Send({{"type", "whatever"}, {"id", 6}});
        link_->Send(Show(7, "progress"));
        link_->Send(Show(8, "no such dialog"));
        const QJsonObject progress = link_->Next();
        QCOMPARE(progress.value("id").toInt(), 7);
        QCOMPARE(progress.value("shown").toBool(), true);
        QCOMPARE(link_->Next().value("shown").toBool(), false);
    }

    // Two shows sent back to back are queued: the second box only appears after the first is
    // answered, and its result follows with its own id.
    void dialogsComeOneAfterAnother() {
        link_->Send(Show(1, "messagebox", {{"caption", "first"}}));
        link_->Send(Show(2, "messagebox", {{"caption", "second"}, {"buttons", "yesno"}}));
        QVERIFY(WaitForDialog("rudevudid::ui::MessageBox"));
        QCOMPARE(companion()->CurrentDialog()->windowTitle(), QString("first"));
        QTest::keyClick(companion()->CurrentDialog(), Qt::Key_Return);
        QCOMPARE(link_->Next().value("id").toInt(), 1);
        QVERIFY(QTest::qWaitFor([&] {
            return companion()->CurrentDialog() &&
                   companion()->CurrentDialog()->windowTitle() == "second";
        }));
        QTest::keyClick(companion()->CurrentDialog(), Qt::Key_Return);
        const QJsonObject second = link_->Next();
        QCOMPARE(second.value("id").toInt(), 2);
        // For a yes/no box, Return activates the default button, which reports "yes".
        QCOMPARE(second.value("button").toString(), QString("yes"));
    }

    // The CR LF, the non-ASCII letter and the tab must survive both the JSON round trip and the
    // system clipboard unchanged.
    void theReportGoesOnTheClipboard() {
        const QString text = QString::fromUtf8("Report\r\nwith \u00e7 and \t tabs");
        link_->Send({{"type", "clipboard"}, {"id", 9}, {"text", text}});
        const QJsonObject done = link_->Next();
        QCOMPARE(done.value("type").toString(), QString("clipboard-done"));
        QCOMPARE(done.value("id").toInt(), 9);
        QCOMPARE(done.value("ok").toBool(), true);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(companion()->ClipboardText(), text);
    }

    // Closing the reporter's end of the input must emit Finished even while a dialog is still on
    // screen.
    void endOfFileFinishes() {
        QSignalSpy finished(companion(), &Companion::Finished);
        link_->Send(Show(1, "classic"));
        QVERIFY(WaitForDialog("rudevudid::ui::ClassicDialog"));
        link_->EndOfInput();
        QVERIFY(finished.wait(20000));
    }
};

}  // namespace rudevudid::ui

QTEST_MAIN(rudevudid::ui::CompanionTest)
#include "companion_qtest.moc"
