/*
 * Checks RequestDialog's layout, which is computed from its template size and the wrapped height
 * of the label text, and checks that OK finishes it with the typed steps trimmed.
 */
#include "reporter/ui/request_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "reporter/ui/click_label.h"
#include "reporter/ui/dialog_test_support.h"

namespace rudevudid::ui {

class RequestDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // An empty string leaves text 124 as TestRequest gives it; the other row sets a three-line
    // label.
    void layoutGrowsWithTheLabel_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("default text") << QString();
        QTest::newRow("three lines") << "Please describe\r\nthe steps\r\nthat led here:";
    }

    void layoutGrowsWithTheLabel() {
        QFETCH(QString, label);
        QTemporaryDir folder;
        DialogRequest request = TestRequest("request", folder);
        if (!label.isEmpty()) {
            request.texts[124] = label;
        }
        RequestDialog dialog(request);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString("Request"));
        const int w = RequestDialog::kTemplateWidth - 27;
        const int bigH = RequestDialog::kTemplateHeight;
        auto* text = dialog.findChild<QLabel*>("label");
        // h is the label height wrapped to width w in the message font, and everything below the
        // label moves down by it.
        const int h = WrappedHeight(dialog.Fonts().message, request.Text(124), w);
        QCOMPARE(text->geometry(), QRect(10, 10, w, h));
        auto* edit = dialog.findChild<QPlainTextEdit*>("steps");
        // The edit starts 4 pixels under the label and its bottom stays at kTemplateHeight - 69,
        // so it shrinks as the label grows.
        QCOMPARE(edit->geometry(), QRect(10, h + 14, w, bigH - h - 83));
        auto* ok = dialog.findChild<QPushButton*>("ok");
        // OK is 75 x 23, with its right edge at w + 10 and its top 6 pixels below the edit.
        QCOMPARE(ok->geometry(), QRect(w - 65, h + edit->height() + 20, 75, 23));
        QCOMPARE(ok->text(), QString("&OK"));
        // With a label 10 pixels high the client area is the template less frames and caption; a
        // taller label makes the dialog taller by the difference.
        QCOMPARE(dialog.height(), bigH + h - 10 - 2 * kFrameHeight - kCaptionHeight);
        QCOMPARE(dialog.width(), RequestDialog::kTemplateWidth - 2 * kFrameWidth);
        QCOMPARE(dialog.focusWidget(), ok);
    }

    // Keys typed around a Return yield two lines; Outcome keeps the inner newline but drops the
    // leading and trailing spaces.
    void okTakesTheTrimmedSteps() {
        QTemporaryDir folder;
        RequestDialog dialog(TestRequest("request", folder));
        QSignalSpy finished(&dialog, &ReporterDialog::Finished);
        dialog.show();
        auto* edit = dialog.findChild<QPlainTextEdit*>("steps");
        QTest::keyClicks(edit, "  opened the order");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "printed it  ");
        QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.Outcome().steps, QString("opened the order\nprinted it"));
    }
};

}  // namespace rudevudid::ui

QTEST_MAIN(rudevudid::ui::RequestDialogTest)
#include "request_dialog_qtest.moc"
