/*
 * Qt Test checks of the help window TForm2: its title, fixed size and centring on the primary
 * screen, and the read-only text box that shows the manual, with its font, scroll bars and line
 * count, plus that typing leaves the text unchanged.
 */
#include "help/help_window.h"

#include <QScreen>
#include <QTextEdit>
#include <QtTest>

#include "help/documentacao.h"

namespace emitdav::help {

class HelpWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void showsTheManualCentredAndReadOnly() {
        TForm2 janela;
        QCOMPARE(janela.windowTitle(), QStringLiteral("Form2"));
        QCOMPARE(janela.size(), QSize(760, 630));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The window is never shown here, so the centring must already be done by the constructor.
        QCOMPARE(janela.geometry().center(), area.center());

        QTextEdit* texto = janela.Documentacao();
        QCOMPARE(texto->geometry(), QRect(15, 2, 729, 559));
        QVERIFY(texto->isReadOnly());
        QCOMPARE(texto->font().family(), QStringLiteral("Arial"));
        QCOMPARE(texto->font().pixelSize(), 16);
        QCOMPARE(texto->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(texto->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Splitting on newlines gives one item per manual line, 95 in all, the same lines that
        // documentacao_test reads up to index 94.
        const QStringList linhas = texto->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(linhas.size(), 95);
        QCOMPARE(linhas[2],
                 QStringLiteral("Este programa é carregado pelo arquivo de lote EMITDAV.BAT "
                                "quando se deseja"));
    }

    void typingChangesNothing() {
        TForm2 janela;
        // The window is shown and the box focused so that the simulated keys reach the editor.
        janela.show();
        QTextEdit* texto = janela.Documentacao();
        const QString antes = texto->toPlainText();
        texto->setFocus();
        QTest::keyClicks(texto, QStringLiteral("abc"));
        // Delete and Backspace also try to remove text, not only to insert it.
        QTest::keyClick(texto, Qt::Key_Delete);
        QTest::keyClick(texto, Qt::Key_Backspace);
        QCOMPARE(texto->toPlainText(), antes);
    }
};

}  // namespace emitdav::help

// QTEST_MAIN supplies main, which creates the application object and runs each private slot as a
// test; the included .moc file supplies the meta-object code for the Q_OBJECT class defined in
// this .cpp.
QTEST_MAIN(emitdav::help::HelpWindowTest)
#include "help_window_qtest.moc"
