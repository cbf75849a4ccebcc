#include "driver/main_window.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

#include "data/estado_programa.h"
#include "data/parametros_impressao.h"
#include "driver/estado_driver.h"
#include "driver/printing_surface_fake.h"

namespace emitdav::driver {

// The main window on Qt's offscreen platform, on an in-memory printer that the station names.
class MainWindowTest : public QObject {
    Q_OBJECT

    testes::ImpressoraPdfInstalada impressora;

    void Iniciar(std::vector<const char*> argumentos) {
        argumentos.insert(argumentos.begin(), "emitdav");
        data::DefinirLinhaComando(static_cast<int>(argumentos.size()), argumentos.data());
        data::EncerrarPrograma = false;
        data::ParametrosImpressao = {};
        data::DadosEstacao = {};
        data::DadosEstacao.CaminhoRequisicao = "PDF";
        ModoOM = ModoCQ = ModoGerenciador = false;
        NumeroFormula = 0;
        ExecucaoConcluida = false;
    }

  private slots:
    void createsTheWindowWithItsSizeAndPendingJob() {
        Iniciar({});
        TForm1 janela;
        QCOMPARE(janela.size(), QSize(321, 174));
        QCOMPARE(janela.windowTitle(), QStringLiteral("Imprimir Requisição"));
        QVERIFY(TrabalhoPendente);
        QVERIFY(!janela.Timer1()->isActive());
        QCOMPARE(janela.windowType(), Qt::Window);
    }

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
        Iniciar({bytes.constData()});
        data::DadosEstacao.CaminhoOM = "PDF";
        data::DadosEstacao.CaminhoCQ = "pdf";
        TForm1 janela;
        Form1 = &janela;
        janela.show();
        QTRY_VERIFY(janela.Timer1()->isActive());
        QVERIFY(janela.PainelAviso()->isVisible());
        QCOMPARE(janela.PainelAviso()->geometry(), QRect(4, 20, 282, 95));
        QTEST(NumeroFormula, "formula");
        QTEST(ModoOM, "om");
        QTEST(ModoCQ, "cq");
        QTEST(QString::fromStdString(data::ParametrosImpressao.TipoDAV), "tipoDav");
        // OM and CQ print on the station's OM printer; the CQ path found the installed name.
        QCOMPARE(data::DadosEstacao.CaminhoRequisicao, std::string("PDF"));
        janela.Timer1()->stop();
        Form1 = nullptr;
    }

    void theTimerRunsTheJobOnceAfterOneSecond() {
        Iniciar({});
        TForm1 janela;
        Form1 = &janela;
        janela.show();
        QTRY_VERIFY(janela.Timer1()->isActive());
        QCOMPARE(janela.Timer1()->interval(), 1000);
        QCOMPARE(NumeroFormula, -1);
        QTRY_VERIFY_WITH_TIMEOUT(ExecucaoConcluida, 3000);
        QVERIFY(!TrabalhoPendente);
        QVERIFY(!janela.Timer1()->isActive());
        QVERIFY(!janela.isVisible());

        // Activated again after the job started: nothing is armed a second time.
        janela.show();
        QApplication::processEvents();
        QVERIFY(!janela.Timer1()->isActive());
        Form1 = nullptr;
    }

    void theCloseRequestClosesTheWindowWithoutAJob() {
        Iniciar({"3"});
        data::EncerrarPrograma = true;
        TForm1 janela;
        Form1 = &janela;
        janela.show();
        QTRY_VERIFY(!janela.isVisible());
        QVERIFY(!janela.Timer1()->isActive());
        QVERIFY(!janela.PainelAviso()->isVisible());
        QVERIFY(TrabalhoPendente);
        Form1 = nullptr;
    }

    void printManagerModeHidesTheWindow() {
        Iniciar({"3", "arquivo.txt", "usuario", "HP", "gerencImpressao"});
        TForm1 janela;
        Form1 = &janela;
        QCOMPARE(janela.windowType(), Qt::Tool);
        QCOMPARE(janela.windowOpacity(), 0.0);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(janela.pos(), QPoint(area.width() - 321, area.height() - 174));
        janela.show();
        QTRY_VERIFY(janela.Timer1()->isActive());
        QVERIFY(ModoGerenciador);
        janela.Timer1()->stop();
        Form1 = nullptr;
    }
};

}  // namespace emitdav::driver

QTEST_MAIN(emitdav::driver::MainWindowTest)
#include "main_window_qtest.moc"
