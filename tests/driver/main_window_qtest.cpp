/*
 * Drives the main window under Qt Test: each slot starts a fresh run through Iniciar, builds
 * TForm1 on it and checks its size, title, timer, notice panel and kind of window. Showing the
 * window arms a one-second timer that runs the pending job once and hides the window; a run
 * already marked to end closes instead, and the print-manager argument gives a transparent tool
 * window at the bottom right of the screen. cleanup drops the run after each slot, so no state
 * reaches the next one.
 */
#include "driver/main_window.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "driver/corrida_teste.h"
#include "driver/modo_execucao.h"
#include "driver/printing_surface_fake.h"

namespace emitdav::driver {

// The main window on Qt's offscreen platform, on an in-memory printer that the station names.
class MainWindowTest : public QObject {
    Q_OBJECT

    testes::ImpressoraPdfInstalada impressora;
    // Held here so the window built in each slot can refer to the run's state and job until
    // cleanup.
    std::unique_ptr<testes::Corrida> corrida;

    // The run of `argumentos` whose station prints on "PDF", its modes set as main sets them.
    Execucao& Iniciar(std::vector<const char*> argumentos) {
        corrida = std::make_unique<testes::Corrida>(std::move(argumentos));
        corrida->execucao.DadosEstacao.CaminhoRequisicao = "PDF";
        corrida->execucao.DadosEstacao.CaminhoOM = "PDF";
        corrida->execucao.DadosEstacao.CaminhoCQ = "pdf";
        // DefinirModoExecucao can move a station path into CaminhoRequisicao according to the mode
        // it finds, so all three paths are set before it runs.
        DefinirModoExecucao(corrida->execucao);
        return corrida->execucao;
    }

  private slots:
    void cleanup() { corrida.reset(); }

    // Without show the timer is never started, so the job stays pending; the size is fixed at 321
    // by 174.
    void createsTheWindowWithItsSizeAndPendingJob() {
        Iniciar({});
        TForm1 janela(corrida->execucao, corrida->trabalho);
        QCOMPARE(janela.size(), QSize(321, 174));
        QCOMPARE(janela.windowTitle(), QStringLiteral("Imprimir Requisição"));
        QVERIFY(janela.TrabalhoPendente());
        QVERIFY(!janela.Timer1()->isActive());
        QCOMPARE(janela.windowType(), Qt::Window);
    }

    // Mode arguments (om, CQ, a resale file) leave the formula number at 0, a number gives itself,
    // and a non-number gives -1.
    void modes_data() {
        QTest::addColumn<QString>("primeiro");
        QTest::addColumn<int>("formula");
        QTest::addColumn<bool>("om");
        QTest::addColumn<bool>("cq");
        QTest::addColumn<QString>("tipoDav");
        QTest::newRow("formula") << "3" << 3 << false << false << "";
        QTest::newRow("not a number") << "abc" << -1 << false << false << "";
        QTest::newRow("om") << "om" << 0 << true << false << "";
        QTest::newRow("cq") << "CQ" << 0 << false << true << "";
        QTest::newRow("resale") << "/x/PediTens.txt" << 0 << false << false << "REVENDA";
    }

    void modes() {
        QFETCH(QString, primeiro);
        const QByteArray bytes = primeiro.toUtf8();
        Execucao& execucao = Iniciar({bytes.constData()});
        TForm1 janela(execucao, corrida->trabalho);
        janela.show();
        // The timer is checked by polling the event loop, not right after show.
        QTRY_VERIFY(janela.Timer1()->isActive());
        QVERIFY(janela.PainelAviso()->isVisible());
        QCOMPARE(janela.PainelAviso()->geometry(), QRect(4, 20, 282, 95));
        QTEST(execucao.NumeroFormula, "formula");
        QTEST(execucao.ModoOM, "om");
        QTEST(execucao.ModoCQ, "cq");
        QTEST(QString::fromStdString(execucao.ParametrosImpressao.TipoDAV), "tipoDav");
        // OM and CQ print on the station's OM printer; the CQ path found the installed name.
        QCOMPARE(execucao.DadosEstacao.CaminhoRequisicao, std::string("PDF"));
        janela.Timer1()->stop();
    }

    // With no arguments the formula is -1. The job is awaited for up to 3 s, three times the
    // timer's interval, and when done the window is hidden and the timer stopped.
    void theTimerRunsTheJobOnceAfterOneSecond() {
        Execucao& execucao = Iniciar({});
        TForm1 janela(execucao, corrida->trabalho);
        janela.show();
        QTRY_VERIFY(janela.Timer1()->isActive());
        QCOMPARE(janela.Timer1()->interval(), 1000);
        QCOMPARE(execucao.NumeroFormula, -1);
        QTRY_VERIFY_WITH_TIMEOUT(execucao.ExecucaoConcluida, 3000);
        QVERIFY(!janela.TrabalhoPendente());
        QVERIFY(!janela.Timer1()->isActive());
        QVERIFY(!janela.isVisible());

        // Activated again after the job started: nothing is armed a second time.
        janela.show();
        QApplication::processEvents();
        QVERIFY(!janela.Timer1()->isActive());
    }

    // EncerrarPrograma is set before the window is built, so showing it closes it without arming
    // the timer, the panel stays hidden and the job stays pending.
    void theCloseRequestClosesTheWindowWithoutAJob() {
        Execucao& execucao = Iniciar({"3"});
        execucao.EncerrarPrograma = true;
        TForm1 janela(execucao, corrida->trabalho);
        janela.show();
        QTRY_VERIFY(!janela.isVisible());
        QVERIFY(!janela.Timer1()->isActive());
        QVERIFY(!janela.PainelAviso()->isVisible());
        QVERIFY(janela.TrabalhoPendente());
    }

    // The fifth argument in mixed case still selects print-manager mode: a fully transparent tool
    // window placed so its 321 by 174 frame ends at the bottom right of the available screen area.
    void printManagerModeHidesTheWindow() {
        Execucao& execucao = Iniciar({"3", "arquivo.txt", "usuario", "HP", "gerencImpressao"});
        TForm1 janela(execucao, corrida->trabalho);
        QCOMPARE(janela.windowType(), Qt::Tool);
        QCOMPARE(janela.windowOpacity(), 0.0);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(janela.pos(), QPoint(area.width() - 321, area.height() - 174));
        janela.show();
        QTRY_VERIFY(janela.Timer1()->isActive());
        QVERIFY(execucao.ModoGerenciador);
        janela.Timer1()->stop();
    }
};

}  // namespace emitdav::driver

// Creates the application object that the widgets need and runs each private slot with its data
// rows.
QTEST_MAIN(emitdav::driver::MainWindowTest)
#include "main_window_qtest.moc"
