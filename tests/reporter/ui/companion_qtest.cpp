#include "reporter/ui/companion.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "reporter/ui/click_label.h"
#include "reporter/ui/detailed_dialog.h"
#include "reporter/ui/line_protocol.h"
#include "reporter/ui/reporter_channel.h"

namespace rudevudid::ui {

// The companion behind a real socket pair, driven from the reporter's end.
class CompanionTest : public QObject {
    Q_OBJECT

    int reporter_ = -1;
    ReporterChannel* channel_ = nullptr;
    Companion* companion_ = nullptr;
    LineSplitter splitter_;
    std::vector<QByteArray> received_;

    void Write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t put =
                write(reporter_, bytes.constData() + done, size_t(bytes.size() - done));
            if (put > 0) {
                done += put;
            } else {
                QTest::qWait(5);  // the companion reads as the event loop runs
            }
        }
    }

    void Send(const QJsonObject& message) { Write(FormatLine(message)); }

    // The next message from the companion, waiting while the event loop runs.
    QJsonObject Next(int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (received_.empty() && timer.elapsed() < timeoutMs) {
            char buffer[65536];
            const ssize_t got = read(reporter_, buffer, sizeof buffer);
            if (got > 0) {
                for (QByteArray& line : splitter_.Feed(buffer, got)) {
                    received_.push_back(std::move(line));
                }
            } else {
                QTest::qWait(10);
            }
        }
        if (received_.empty()) {
            return {};
        }
        const QJsonObject message = QJsonDocument::fromJson(received_.front()).object();
        received_.erase(received_.begin());
        return message;
    }

    static QJsonObject Show(int id, const QString& dialog, QJsonObject fields = {}) {
        fields.insert("type", "show");
        fields.insert("id", id);
        fields.insert("dialog", dialog);
        if (!fields.contains("message")) {
            fields.insert("message", "Boom");
        }
        return fields;
    }

    template <typename T>
    T* Control(const char* name) {
        if (!companion_->CurrentDialog()) {
            return nullptr;
        }
        return companion_->CurrentDialog()->findChild<T*>(name);
    }

    bool WaitForDialog(const char* className) {
        return QTest::qWaitFor(
            [&] {
                ReporterDialog* dialog = companion_->CurrentDialog();
                return dialog && dialog->isVisible() && dialog->inherits(className);
            },
            20000);
    }

  private slots:
    void init() {
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        reporter_ = pair[1];
        fcntl(reporter_, F_SETFL, O_NONBLOCK);
        channel_ = new ReporterChannel(pair[0]);
        companion_ = new Companion(channel_, true);
        received_.clear();
        splitter_ = LineSplitter();
    }

    void cleanup() {
        delete companion_;
        delete channel_;
        close(reporter_);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            delete window;
        }
    }

    void classicSendComesBack() {
        Send(Show(7, "classic",
                  {{"mailMethod", 2}, {"choices", QJsonObject{{"sendReport", false}}}}));
        QVERIFY(WaitForDialog("rudevudid::ui::ClassicDialog"));
        QTest::mouseClick(Control<QPushButton>("send"), Qt::LeftButton);
        const QJsonObject result = Next();
        QCOMPARE(result.value("type").toString(), QString("result"));
        QCOMPARE(result.value("id").toInt(), 7);
        QCOMPARE(result.value("shown").toBool(), true);
        QCOMPARE(result.value("painted").toBool(), true);
        QCOMPARE(result.value("kind").toInt(), 0);
        QCOMPARE(result.value("choices").toObject().value("sendReport").toBool(), true);
        QCOMPARE(result.value("terminateRequested").toBool(), false);
    }

    void theClassicLinkLeadsToTheDetailedDialog() {
        Send(Show(1, "classic"));
        QVERIFY(WaitForDialog("rudevudid::ui::ClassicDialog"));
        QTest::mouseClick(Control<ClickLabel>("link"), Qt::LeftButton);
        QCOMPARE(Next().value("kind").toInt(), 3);
        Send(Show(2, "detailed", {{"switchedFromClassic", true}, {"exceptionsHandled", 5}}));
        QVERIFY(WaitForDialog("rudevudid::ui::DetailedDialog"));
        QVERIFY(static_cast<DetailedDialog*>(companion_->CurrentDialog())->Expanded());
        QTest::mouseClick(Control<QPushButton>("terminate"), Qt::LeftButton);
        const QJsonObject result = Next();
        QCOMPARE(result.value("id").toInt(), 2);
        QCOMPARE(result.value("kind").toInt(), 0);
        QCOMPARE(result.value("terminateRequested").toBool(), true);
    }

    void helpWaitsForTheReportersAnswer() {
        Send(Show(3, "detailed", {{"dialogFlags", 399 | 0x200}}));
        QVERIFY(WaitForDialog("rudevudid::ui::DetailedDialog"));
        QTest::mouseClick(Control<QPushButton>("help"), Qt::LeftButton);
        const QJsonObject first = Next();
        QCOMPARE(first.value("type").toString(), QString("event"));
        QCOMPARE(first.value("event").toString(), QString("customButton"));
        Send({{"type", "event-reply"}, {"id", first.value("id")}, {"closeDialog", false}});
        QTest::qWait(100);
        QVERIFY(companion_->CurrentDialog());
        QTest::mouseClick(Control<QPushButton>("help"), Qt::LeftButton);
        const QJsonObject second = Next();
        QVERIFY(second.value("id").toInt() != first.value("id").toInt());
        Send({{"type", "event-reply"}, {"id", second.value("id")}, {"closeDialog", true}});
        const QJsonObject result = Next();
        QCOMPARE(result.value("type").toString(), QString("result"));
        QCOMPARE(result.value("id").toInt(), 3);
    }

    void badInputIsSkippedAndTheConversationGoesOn() {
        QByteArray report("RudevuDid 6.0.6\r\n\x01\x02\x1b[31m");
        report.append(QByteArray(10 << 20, 'r'));
        Write("not json\n[1,2,3]\n\n{\"type\":\"show\",\"id\":\n");
        Write(
            "{\"type\":\"show\",\"id\":4,\"dialog\":\"messagebox\",\"caption\":\"C\xff\",\"text\":"
            "\"" +
            QByteArray("bad \xc3\x28 utf8") + "\",\"unknownField\":[1]}\n");
        QVERIFY(WaitForDialog("rudevudid::ui::MessageBox"));
        QCOMPARE(companion_->CurrentDialog()->windowTitle(), QString::fromUtf8("C\uFFFD"));
        QTest::keyClick(companion_->CurrentDialog(), Qt::Key_Escape);
        QCOMPARE(Next().value("button").toString(), QString("ok"));
        Send(
            Show(5, "detailed", {{"general", QString::fromLatin1(report)}, {"callStack", "oops"}}));
        QVERIFY(WaitForDialog("rudevudid::ui::DetailedDialog"));
        QTest::mouseClick(Control<QPushButton>("ok"), Qt::LeftButton);
        QCOMPARE(Next().value("id").toInt(), 5);
        Send({{"type", "whatever"}, {"id", 6}});
        Send(Show(7, "progress"));
        Send(Show(8, "no such dialog"));
        const QJsonObject progress = Next();
        QCOMPARE(progress.value("id").toInt(), 7);
        QCOMPARE(progress.value("shown").toBool(), true);
        QCOMPARE(Next().value("shown").toBool(), false);
    }

    void dialogsComeOneAfterAnother() {
        Send(Show(1, "messagebox", {{"caption", "first"}}));
        Send(Show(2, "messagebox", {{"caption", "second"}, {"buttons", "yesno"}}));
        QVERIFY(WaitForDialog("rudevudid::ui::MessageBox"));
        QCOMPARE(companion_->CurrentDialog()->windowTitle(), QString("first"));
        QTest::keyClick(companion_->CurrentDialog(), Qt::Key_Return);
        QCOMPARE(Next().value("id").toInt(), 1);
        QVERIFY(QTest::qWaitFor([&] {
            return companion_->CurrentDialog() &&
                   companion_->CurrentDialog()->windowTitle() == "second";
        }));
        QTest::keyClick(companion_->CurrentDialog(), Qt::Key_Return);
        const QJsonObject second = Next();
        QCOMPARE(second.value("id").toInt(), 2);
        QCOMPARE(second.value("button").toString(), QString("yes"));
    }

    void theReportGoesOnTheClipboard() {
        const QString text = QString::fromUtf8("Report\r\nwith \u00e7 and \t tabs");
        Send({{"type", "clipboard"}, {"id", 9}, {"text", text}});
        const QJsonObject done = Next();
        QCOMPARE(done.value("type").toString(), QString("clipboard-done"));
        QCOMPARE(done.value("id").toInt(), 9);
        QCOMPARE(done.value("ok").toBool(), true);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(companion_->ClipboardText(), text);
    }

    void endOfFileFinishes() {
        QSignalSpy finished(companion_, &Companion::Finished);
        Send(Show(1, "classic"));
        QVERIFY(WaitForDialog("rudevudid::ui::ClassicDialog"));
        shutdown(reporter_, SHUT_WR);
        QVERIFY(finished.wait(20000));
    }
};

}  // namespace rudevudid::ui

QTEST_MAIN(rudevudid::ui::CompanionTest)
#include "companion_qtest.moc"
