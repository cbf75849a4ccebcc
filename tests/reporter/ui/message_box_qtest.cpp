/*
 * Shows MessageBox for a stop-box request and checks which answer each key or button gives,
 * together with its title, text, stacking and focus. Finished fires once per answer, and Outcome
 * holds the chosen button.
 */
#include "reporter/ui/message_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace rudevudid::ui {

class MessageBoxTest : public QObject {
    Q_OBJECT

  private slots:
    // With only OK, Escape also answers ok; with yes and no, Enter picks the default yes and
    // Escape picks no.
    void answersWithTheButton_data() {
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("answer");
        QTest::newRow("OK by Enter") << "ok" << int(Qt::Key_Return) << "ok";
        QTest::newRow("OK by Escape") << "ok" << int(Qt::Key_Escape) << "ok";
        QTest::newRow("Yes by Enter") << "yesno" << int(Qt::Key_Return) << "yes";
        QTest::newRow("No by Escape") << "yesno" << int(Qt::Key_Escape) << "no";
    }

    void answersWithTheButton() {
        QFETCH(QString, buttons);
        QFETCH(int, key);
        QFETCH(QString, answer);
        DialogRequest request = StopBoxRequest("Probably internal bug", "Error: 'x'\r\n\r\nSend?");
        request.buttons = buttons;
        MessageBox box(request);
        QSignalSpy finished(&box, &ReporterDialog::Finished);
        box.show();
        QCOMPARE(box.windowTitle(), QString("Probably internal bug"));
        // The CRLF pairs in the request text are shown as plain newlines.
        QCOMPARE(box.findChild<QLabel*>("text")->text(), QString("Error: 'x'\n\nSend?"));
        QVERIFY(box.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(box.focusWidget(), box.DefaultButton());
        QTest::keyClick(&box, Qt::Key(key));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(box.Outcome().button, answer);
        QCOMPARE(box.Outcome().kind, 0);
    }

    // Clicks every push button except the default one. Of the two buttons that is No, so the
    // answer is no.
    void noButtonAnswersNo() {
        DialogRequest request = StopBoxRequest("Q", "?");
        request.buttons = "yesno";
        MessageBox box(request);
        box.show();
        auto buttons = box.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        for (QPushButton* button : buttons) {
            if (button != box.DefaultButton()) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        QCOMPARE(box.Outcome().button, QString("no"));
    }
};

}  // namespace rudevudid::ui

QTEST_MAIN(rudevudid::ui::MessageBoxTest)
#include "message_box_qtest.moc"
