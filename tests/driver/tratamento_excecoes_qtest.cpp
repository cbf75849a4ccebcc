/*
 * Checks that TratamentoExcecoes, once given a window, shows an application exception's message
 * through the installed message box and marks the failure as reported. It also checks that the
 * window then stays open with a display but is closed headless.
 */
#include "driver/tratamento_excecoes.h"

#include <QtTest>
#include <stdexcept>

#include "data/mensagens.h"
#include "driver/corrida_teste.h"
#include "driver/main_window.h"
#include "driver/printing_surface_fake.h"

namespace emitdav::driver {

// Records each message instead of showing it, so the test can compare them.
class CaixaGravada final : public data::MessageBox {
  public:
    void Show(const std::string& texto) override { mensagens.push_back(texto); }
    std::vector<std::string> mensagens;
};

// A failure that leaves a window event: its message is shown; on a display the window stays
// open and idle, headless it is closed so that the run ends.
class TratamentoExcecoesTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // Installed before each data row and cleared, so each row sees only its own messages.
        data::DefinirMessageBox(&caixa);
        caixa.mensagens.clear();
    }

    void cleanup() { data::DefinirMessageBox(nullptr); }

    void failure_data() {
        QTest::addColumn<bool>("semTela");
        QTest::addColumn<bool>("abertaDepois");
        QTest::newRow("display") << false << true;
        QTest::newRow("headless") << true << false;
    }

    void failure() {
        QFETCH(bool, semTela);
        QFETCH(bool, abertaDepois);
        testes::Corrida corrida({"3"});
        corrida.execucao.DadosEstacao.CaminhoRequisicao = "PDF";
        corrida.execucao.ExecucaoSemTela = semTela;
        TForm1 janela(corrida.execucao, corrida.trabalho);
        TratamentoExcecoes tratamento(semTela);
        tratamento.DefinirJanela(&janela);
        janela.show();
        // Waits for the window to be activated and its timer started, then stops the timer so the
        // run does not go on while the failure is handled.
        QTRY_VERIFY(janela.Ativado() && janela.Timer1()->isActive());
        janela.Timer1()->stop();

        QVERIFY(!tratamento.FalhaRelatada());
        tratamento.TratarExcecaoAplicacao(std::runtime_error("falhou"));
        QCOMPARE(caixa.mensagens, std::vector<std::string>{"falhou"});
        QVERIFY(tratamento.FalhaRelatada());
        QCOMPARE(janela.isVisible(), abertaDepois);
    }

  private:
    CaixaGravada caixa;
    // Gives the run an in-memory default printer named PDF, which CaminhoRequisicao names, for the
    // whole test object.
    testes::ImpressoraPdfInstalada impressora;
};

}  // namespace emitdav::driver

QTEST_MAIN(emitdav::driver::TratamentoExcecoesTest)
#include "tratamento_excecoes_qtest.moc"
