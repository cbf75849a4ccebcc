#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "e2e/escritor_fifo.h"
#include "e2e/programa_emitdav.h"
#include "support/bancos_teste.h"
#include "support/servidor_firebird.h"

namespace emitdav::testes {
namespace {

using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The demo station on a central server of the test's own, in the layout model, with folder
// printers: "Anterior" is the user's default printer before the run, "Demo_PDF" the station's.
// The time limit is 3 seconds.
class Limites : public ::testing::Test {
  protected:
    Limites() {
        CriarBancos(bancos.Caminho(), true);
        servidor = std::make_unique<ServidorFirebird>(bancos.Caminho());
        programa.Escrever("TORVANEX.INI", LinhaIni("IP DO SERVIDOR CENTRAL", servidor->Endereco()) +
                                              LinhaIni("TIPO DE DAV", "FORMULAS") +
                                              LinhaIni("MODELO DO DAV", "LARGO") +
                                              LinhaIni("QDE DE COPIAS", "1") +
                                              LinhaIni("FONTE DO CORPO", "Courier New") +
                                              LinhaIni("TAMANHO DO FONTE DO CORPO", "9") +
                                              LinhaIni("ENTRELINHAMENTO DO CORPO", "12"));
        programa.Escrever("impressoras/Demo_PDF/dpi", "600");
        programa.Escrever("impressoras/Anterior/dpi", "600");
        programa.Escrever("impressoras/default", "Anterior\n");
    }

    // The order file of formula 3 as a FIFO: the run blocks on it until the test writes.
    std::string PedidoFifo() const {
        const std::string caminho = programa.Escrever("Interfac01/Pedido3.txt", "");
        CriarFifo(caminho);
        return caminho;
    }

    ProcessoFilho Iniciar() const {
        return programa.Iniciar({"3", "", "demo"}, {{"EMITDAV_DB_TIMEOUT", "3"}});
    }

    // The run ended early and left the user's default printer and the printer folder as they
    // were.
    void NadaMudou(const ResultadoProcesso& resultado) const {
        EXPECT_EQ(resultado.status, 1) << resultado.erros;
        EXPECT_EQ(LerTudo(programa.Pasta() + "impressoras/default"), "Anterior\n");
        for (const auto& arquivo :
             std::filesystem::directory_iterator(programa.Pasta() + "impressoras/Demo_PDF")) {
            EXPECT_EQ(arquivo.path().filename(), "dpi") << "a page was printed";
        }
    }

    PastaTemporaria bancos;
    std::unique_ptr<ServidorFirebird> servidor;
    ProgramaEmitdav programa;
};

TEST_F(Limites, AServerFrozenBeforeTheRunEndsItAtTheTimeLimit) {
    servidor->Congelar();
    const auto inicio = Relogio::now();
    const ResultadoProcesso resultado = Iniciar().Aguardar();
    EXPECT_LT(Relogio::now() - inicio, 30s);
    EXPECT_NE(resultado.erros.find("The database server did not answer within 3 seconds."),
              std::string::npos)
        << resultado.erros;
    NadaMudou(resultado);
}

TEST_F(Limites, AServerFrozenDuringTheImportEndsTheRunAtTheTimeLimit) {
    const std::string pedido = PedidoFifo();
    ProcessoFilho execucao = Iniciar();
    EscritorFifo escritor(pedido);
    ASSERT_TRUE(escritor.Aberto());
    // The run has changed the default printer and holds the report's lock; now the server stops
    // answering before the first line reaches it.
    servidor->Congelar();
    const auto inicio = Relogio::now();
    escritor.Escrever("02linha\r\n");
    escritor.Fechar();
    const ResultadoProcesso resultado = execucao.Aguardar();
    EXPECT_LT(Relogio::now() - inicio, 30s);
    EXPECT_NE(resultado.erros.find("The database server did not answer within 3 seconds."),
              std::string::npos)
        << resultado.erros;
    NadaMudou(resultado);
}

TEST_F(Limites, AReportLockedByAnotherRunEndsTheWaitAtTheTimeLimit) {
    programa.Escrever("Interfac01/Pedido3.txt", "02linha\r\n");
    // Another station's run holds the lock of DAV3 and does not let it go.
    ExecutarSql(servidor->BancoInterface(), "insert into TRAVA_RELATORIO values ('DAV3')", {}, 1);
    const auto sessao = data::SqlDriverFirebird().Connect({.Database = servidor->BancoInterface(),
                                                           .UserName = "sysdba",
                                                           .Password = "palomerix",
                                                           .SqlDialect = 1,
                                                           .VendorLib = "libfbclient.so.2"});
    const auto transacao = sessao->BeginTransaction();
    sessao->Prepare("select RELATORIO from TRAVA_RELATORIO where RELATORIO = 'DAV3' with lock")
        ->ExecuteIn(*transacao, {});

    const auto inicio = Relogio::now();
    const ResultadoProcesso resultado = Iniciar().Aguardar();
    EXPECT_LT(Relogio::now() - inicio, 30s);
    EXPECT_NE(resultado.erros.find("Another run kept the report DAV3 locked for longer than the "
                                   "time limit (3 seconds).\n"),
              std::string::npos)
        << resultado.erros;
    NadaMudou(resultado);
}

TEST_F(Limites, ASignalEndsARunWaitingForItsOrderFileWithinASecond) {
    static constexpr int kSinais[] = {SIGTERM, SIGINT, SIGHUP};
    const std::string pedido = PedidoFifo();
    for (const int sinal : kSinais) {
        SCOPED_TRACE(strsignal(sinal));
        ProcessoFilho execucao = Iniciar();
        EscritorFifo escritor(pedido);
        ASSERT_TRUE(escritor.Aberto());
        const auto inicio = Relogio::now();
        execucao.Sinalizar(sinal);
        const ResultadoProcesso resultado = execucao.Aguardar();
        // A second on an idle machine; a loaded one gets some slack.
        EXPECT_LT(Relogio::now() - inicio, 3s);
        NadaMudou(resultado);
    }
}

TEST_F(Limites, ASignalEndsARunWaitingForAFrozenServerWithinASecond) {
    const std::string pedido = PedidoFifo();
    ProcessoFilho execucao = programa.Iniciar({"3", "", "demo"}, {{"EMITDAV_DB_TIMEOUT", "600"}});
    EscritorFifo escritor(pedido);
    ASSERT_TRUE(escritor.Aberto());
    servidor->Congelar();
    escritor.Escrever("02linha\r\n");
    escritor.Fechar();
    // Whether the run is already waiting for the server or still on its way there, the signal
    // ends it at once.
    std::this_thread::sleep_for(300ms);
    const auto inicio = Relogio::now();
    execucao.Sinalizar(SIGTERM);
    const ResultadoProcesso resultado = execucao.Aguardar();
    EXPECT_LT(Relogio::now() - inicio, 3s);
    NadaMudou(resultado);
}

}  // namespace
}  // namespace emitdav::testes
