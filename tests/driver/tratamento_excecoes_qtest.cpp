#include "driver/tratamento_excecoes.h"

#include <QtTest>
#include <stdexcept>

#include "data/estado_programa.h"
#include "data/mensagens.h"
#include "driver/estado_driver.h"
#include "driver/main_window.h"
#include "driver/printing_surface_fake.h"

namespace emitdav::driver {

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
        data::DadosEstacao.CaminhoRequisicao = "PDF";
        const char* argumentos[] = {"emitdav", "3"};
        data::DefinirLinhaComando(2, argumentos);
        data::EncerrarPrograma = false;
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
        ExecucaoSemTela = semTela;
        TForm1 janela;
        Form1 = &janela;
        janela.show();
        QTRY_VERIFY(janela.Ativado() && janela.Timer1()->isActive());
        janela.Timer1()->stop();

        TratarExcecaoAplicacao(std::runtime_error("falhou"));
        QCOMPARE(caixa.mensagens, std::vector<std::string>{"falhou"});
        QVERIFY(FalhaRelatada());
        QCOMPARE(janela.isVisible(), abertaDepois);
        Form1 = nullptr;
    }

  private:
    CaixaGravada caixa;
    testes::ImpressoraPdfInstalada impressora;
};

}  // namespace emitdav::driver

QTEST_MAIN(emitdav::driver::TratamentoExcecoesTest)
#include "tratamento_excecoes_qtest.moc"
