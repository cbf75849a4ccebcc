// Jobs on a private cupsd whose document does not reach the server whole: they are cancelled and
// nothing of them is printed, whether the job fails on its own thread or a run ended by a signal
// cancels it from another.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "driver/aplicacao_gui.h"
#include "driver/platform/printing_cups.h"
#include "support/servidor_cups.h"

namespace emitdav::testes {
namespace {

using namespace std::chrono_literals;

constexpr char kFila[] = "Balcao";

class TrabalhoCups : public ::testing::Test {
  protected:
    TrabalhoCups() {
        for (const auto& [nome, valor] : servidor.Ambiente()) {
            if (valor.empty()) {
                ::unsetenv(nome.c_str());
            } else {
                ::setenv(nome.c_str(), valor.c_str(), 1);
            }
        }
        servidor.AdicionarFila(kFila);
    }

    // The job's state as the server keeps it, waiting (up to 30 seconds) for it to leave the
    // states of a job still to be printed; IPP_JSTATE_PENDING when it never does.
    ipp_jstate_t EstadoFinal(int numero) {
        const auto prazo = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            cups_job_t* trabalhos = nullptr;
            const int total =
                cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, kFila, 0, CUPS_WHICHJOBS_ALL);
            ipp_jstate_t estado = IPP_JSTATE_PENDING;
            for (int i = 0; i < total; ++i) {
                if (trabalhos[i].id == numero) {
                    estado = trabalhos[i].state;
                }
            }
            cupsFreeJobs(total, trabalhos);
            if (estado >= IPP_JSTATE_STOPPED || std::chrono::steady_clock::now() > prazo) {
                return estado;
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    bool Impresso() const { return std::filesystem::exists(servidor.ArquivoSaida(kFila)); }

    ServidorCups servidor;
    // The beginning of a document; no job here ever sends the rest.
    const std::string metade = "%PDF-1.4\n" + std::string(64 * 1024, ' ');
};

TEST_F(TrabalhoCups, AJobLeftBeforeItsDocumentIsCompleteIsCancelled) {
    int numero = 0;
    {
        driver::TrabalhoCups trabalho(kFila, "DAV3");
        numero = trabalho.Numero();
        trabalho.Escrever(metade.data(), metade.size());
    }
    EXPECT_EQ(EstadoFinal(numero), IPP_JSTATE_CANCELED);
    EXPECT_FALSE(Impresso());
}

// A run ended by a signal: its own thread cancels the job that the main thread is sending, and
// the main thread's delivery then fails instead of handing the rest to the printer.
TEST_F(TrabalhoCups, AJobCancelledFromAnotherThreadWhileItsDocumentIsSentIsNeverPrinted) {
    driver::TrabalhoCups trabalho(kFila, "DAV3");
    trabalho.Escrever(metade.data(), metade.size());
    std::thread(driver::CancelarEntregaEmCurso).join();

    EXPECT_EQ(EstadoFinal(trabalho.Numero()), IPP_JSTATE_CANCELED);
    EXPECT_THROW(
        {
            trabalho.Escrever(metade.data(), metade.size());
            trabalho.Concluir();
        },
        driver::ErroImpressora);
    EXPECT_FALSE(Impresso());
}

TEST_F(TrabalhoCups, ADeliveredDocumentIsNoLongerCancelled) {
    GarantirAplicacaoGui();
    const std::unique_ptr<driver::PrintingSurface> superficie = driver::CriarImpressorasCups();
    superficie->SelecionarImpressora(0);
    superficie->IniciarDocumento("DAV3");
    superficie->DefinirFonte({"Liberation Sans", 10, 0, superficie->ResolucaoHorizontal()});
    superficie->DesenharTexto(600, 300, "Pedido");
    superficie->TerminarDocumento();
    driver::CancelarEntregaEmCurso();

    EXPECT_TRUE(servidor.EsperarTrabalhos(kFila));
}

}  // namespace
}  // namespace emitdav::testes
