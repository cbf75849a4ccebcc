/*
 * Tests how a run picks its printer and swaps the user's default printer, against a fake printing
 * surface and a message box that records its texts. The fixture installs both fakes for every
 * test, so EscolherImpressora, ObterImpressoraPadrao and DefinirImpressoraPadrao read and write
 * the fake's installed names, default and list of defaults set. Table-driven cases cover name
 * matching; the other tests cover the messages for an unmatched or missing printer, and a guard
 * that records the previous default and writes it back when its scope ends, also when an exception
 * leaves that scope.
 */
#include "driver/impressora_padrao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/estado_programa.h"
#include "data/mensagens.h"
#include "driver/printing_surface_fake.h"
#include "support/pasta_temporaria.h"

namespace emitdav::testes {
namespace {

using driver::DefinirImpressoraPadrao;
using driver::EscolherImpressora;
using driver::ObterImpressoraPadrao;

// Keeps each shown text instead of displaying it, so tests compare the exact messages and their
// order.
class MensagensGuardadas : public data::MessageBox {
  public:
    void Show(const std::string& texto) override { textos.push_back(texto); }
    std::vector<std::string> textos;
};

class ImpressoraPadrao : public ::testing::Test {
  protected:
    // Both fakes are installed before any call of the test reaches the driver; the destructor sets
    // both back to null so no later code uses these members after they are destroyed.
    ImpressoraPadrao() {
        driver::DefinirSuperficieImpressao(&superficie);
        data::DefinirMessageBox(&mensagens);
    }
    ~ImpressoraPadrao() override {
        driver::DefinirSuperficieImpressao(nullptr);
        data::DefinirMessageBox(nullptr);
    }

    // The user's default printer kept for the span of a run, its record in the test's folder.
    driver::GuardaImpressoraPadrao Guarda() const {
        return driver::GuardaImpressoraPadrao(driver::RegistroPadrao(pasta.Caminho()));
    }

    // A run started as `emitdav 3`. The array is static, so the pointers handed to execucao stay
    // valid for as long as the fixture lives.
    static constexpr const char* kArgumentos[] = {"emitdav", "3"};
    driver::Execucao execucao{2, kArgumentos};
    PrintingSurfaceFake superficie;
    MensagensGuardadas mensagens;
    PastaTemporaria pasta;
};

// Names are the driver's Windows-1252 bytes: \xC1 is Á, \xE1 is á.
struct CasoEscolha {
    const char* descricao;
    // The names the fake surface reports, in this order; the same name may appear twice.
    std::vector<const char*> instaladas;
    // The station's CaminhoRequisicao before the choice.
    const char* configurada;
    const char* escolhida;  // the name CaminhoRequisicao ends with and the new default
    int vezesDefinida;      // how many entries are written
};

// Traced on the first case: "HP" is contained in "HP LaserJet", so the name grows to "HP
// LaserJet", and "HP DeskJet" does not contain the grown name, so one default is written. An exact
// name is taken even when a printer containing it comes first, and an exact name installed twice
// writes the entry once for each occurrence.
const CasoEscolha kCasosEscolha[] = {
    {"containment stops matching once the name has grown",
     {"HP LaserJet", "HP DeskJet"},
     "HP",
     "HP LaserJet",
     1},
    {"a later printer containing the grown name takes it over",
     {"HP LaserJet", "HP LaserJet (Copia 2)"},
     "laserjet",
     "HP LaserJet (Copia 2)",
     1},
    {"an exact name wins over containment", {"HP LaserJet", "HP"}, "HP", "HP", 1},
    {"a case difference in a to z matches by containment",
     {"Epson LX", "HP"},
     "EPSON lx",
     "Epson LX",
     1},
    {"a network path matches exactly",
     {"HP", "\\\\SERVIDOR\\HP"},
     "\\\\SERVIDOR\\HP",
     "\\\\SERVIDOR\\HP",
     1},
    {"every printer of the exact name writes the entry", {"HP", "HP"}, "HP", "HP", 2},
    {"accented letters match only in their own case",
     {"Balc\xE3o \xC1", "Balc\xE3o \xE1"},
     "BALC\xE3O \xE1",
     "Balc\xE3o \xE1",
     1},
};

TEST_F(ImpressoraPadrao, ChoosesTheConfiguredPrinterAndMakesItTheDefault) {
    for (const CasoEscolha& caso : kCasosEscolha) {
        SCOPED_TRACE(caso.descricao);
        // The fake keeps its state across passes of the loop, so its names, default and written
        // entries are reset for each case.
        superficie.impressoras.assign(caso.instaladas.begin(), caso.instaladas.end());
        superficie.padrao = -1;
        superficie.padroesDefinidos.clear();
        execucao.DadosEstacao.CaminhoRequisicao = caso.configurada;

        EscolherImpressora(execucao);

        // A match rewrites the station's configured name to the installed one, shows no message
        // and lets the run go on.
        EXPECT_EQ(execucao.DadosEstacao.CaminhoRequisicao, caso.escolhida);
        EXPECT_EQ(superficie.padroesDefinidos,
                  std::vector<std::string>(caso.vezesDefinida, caso.escolhida));
        EXPECT_EQ(ObterImpressoraPadrao(), caso.escolhida);
        EXPECT_TRUE(mensagens.textos.empty());
        EXPECT_FALSE(execucao.EncerrarPrograma);
    }
}

// Only a to z are compared without case: "balcão á" neither equals nor is contained in "Balcão Á"
// or "HP DeskJet", so one message lists each installed name followed by \r, nothing is written,
// and the surface's default, index 1, is what ObterImpressoraPadrao gives.
TEST_F(ImpressoraPadrao, APrinterNotInstalledIsReportedAndTheRunGoesOnWithTheDefault) {
    superficie.impressoras = {"Balc\xE3o \xC1", "HP DeskJet"};
    superficie.padrao = 1;
    execucao.DadosEstacao.CaminhoRequisicao = "balc\xE3o \xE1";

    EscolherImpressora(execucao);

    ASSERT_EQ(mensagens.textos.size(), 1u);
    EXPECT_EQ(mensagens.textos[0],
              "A impressora \"balcão á\" informada não corresponde a nenhuma das impressoras "
              "instaladas no servidor.\rAs opções disponíveis são:\rBalcão Á\rHP DeskJet\r");
    EXPECT_TRUE(superficie.padroesDefinidos.empty());
    EXPECT_EQ(ObterImpressoraPadrao(), "HP DeskJet");
    EXPECT_FALSE(execucao.EncerrarPrograma);
}

struct CasoSemImpressora {
    bool modoOM;
    bool modoCQ;
    const char* mensagem;
};

// OM mode takes precedence when both flags are set; CQ alone names the OM field as well, and
// neither mode names the request field.
const CasoSemImpressora kCasosSemImpressora[] = {
    {true, true,
     "Não foi especificado o local da impressão da OM no campo CAMINHOOM da tabela ESTACOES."},
    {false, true,
     "Não foi especificado o local da impressão do Laudo de Análise no campo CAMINHOOM da "
     "tabela ESTACOES (é o mesmo local de impressão da OM)."},
    {false, false,
     "Não foi especificado o local da impressão da requisição no campo CAMINHOREQUISICAO da "
     "tabela ESTACOES."},
};

// With no printer configured, two messages are shown, the mode's and the installed list, and the
// run is marked to end before anything is written.
TEST_F(ImpressoraPadrao, NoPrinterConfiguredShowsTheModesMessageAndTheInstalledPrinters) {
    superficie.impressoras = {"HP LaserJet", "PDF"};
    for (const CasoSemImpressora& caso : kCasosSemImpressora) {
        SCOPED_TRACE(caso.mensagem);
        execucao.ModoOM = caso.modoOM;
        execucao.ModoCQ = caso.modoCQ;
        execucao.EncerrarPrograma = false;
        mensagens.textos.clear();

        EscolherImpressora(execucao);

        EXPECT_EQ(mensagens.textos,
                  (std::vector<std::string>{caso.mensagem,
                                            "Impressoras instaladas: \rHP LaserJet\rPDF\r"}));
        EXPECT_TRUE(execucao.EncerrarPrograma);
        EXPECT_TRUE(superficie.padroesDefinidos.empty());
    }
}

// With no printer installed, both kinds of message keep their fixed wording and list nothing after
// it; the messages of the two calls pile up in call order.
TEST_F(ImpressoraPadrao, WithoutPrintersTheListsAreEmpty) {
    execucao.DadosEstacao.CaminhoRequisicao = "HP";
    EscolherImpressora(execucao);
    execucao.DadosEstacao.CaminhoRequisicao = "";
    EscolherImpressora(execucao);

    EXPECT_EQ(mensagens.textos,
              (std::vector<std::string>{
                  "A impressora \"HP\" informada não corresponde a nenhuma das impressoras "
                  "instaladas no servidor.\rAs opções disponíveis são:\r",
                  "Não foi especificado o local da impressão da requisição no campo "
                  "CAMINHOREQUISICAO da tabela ESTACOES.",
                  "Impressoras instaladas: \r"}));
}

// "HP L" is contained only in "HP LaserJet". The guard reads "HP DeskJet" before the choice, and
// leaving its scope writes it back, so the written entries are the choice followed by the restore.
TEST_F(ImpressoraPadrao, TheRunsSequenceSwitchesTheDefaultAndPutsItBack) {
    superficie.impressoras = {"HP DeskJet", "HP LaserJet"};
    superficie.padrao = 0;
    execucao.DadosEstacao.CaminhoRequisicao = "HP L";

    {
        const driver::GuardaImpressoraPadrao guarda = Guarda();
        EscolherImpressora(execucao);
        EXPECT_EQ(ObterImpressoraPadrao(), "HP LaserJet");
        EXPECT_EQ(guarda.ImpressoraPadraoAnterior(), "HP DeskJet");
    }
    // After this empty call the name read is the surface's restored default, not the run's earlier
    // choice.
    DefinirImpressoraPadrao({}, false);
    EXPECT_EQ(ObterImpressoraPadrao(), "HP DeskJet");
    EXPECT_EQ(superficie.padroesDefinidos, (std::vector<std::string>{"HP LaserJet", "HP DeskJet"}));
}

// The guard is destroyed while the exception unwinds, so the previous default is written back
// before the handler runs.
TEST_F(ImpressoraPadrao, AnExceptionStillPutsTheDefaultBack) {
    superficie.impressoras = {"HP DeskJet", "HP LaserJet"};
    superficie.padrao = 0;
    execucao.DadosEstacao.CaminhoRequisicao = "HP LaserJet";
    try {
        const driver::GuardaImpressoraPadrao guarda = Guarda();
        EscolherImpressora(execucao);
        throw driver::ErroImpressora("the page failed");
    } catch (const driver::ErroImpressora&) {
    }
    EXPECT_EQ(superficie.padroesDefinidos, (std::vector<std::string>{"HP LaserJet", "HP DeskJet"}));
}

// ObterImpressoraPadrao keeps giving the printer settled at the choice even after the surface's
// default moves to "Outra"; each pass starts with the empty DefinirImpressoraPadrao call so the
// previous pass's printer does not carry over.
TEST_F(ImpressoraPadrao, TheRunKeepsItsPrinterWhateverAnotherRunMakesTheDefault) {
    static constexpr struct {
        const char* configurada;
        const char* escolhida;
    } kCasos[] = {
        {"HP LaserJet", "HP LaserJet"},  // the station's printer
        {"Matricial", "HP DeskJet"},     // not installed: the default at the choice
    };
    for (const auto& caso : kCasos) {
        SCOPED_TRACE(caso.configurada);
        superficie.impressoras = {"HP DeskJet", "HP LaserJet", "Outra"};
        superficie.padrao = 0;
        execucao.DadosEstacao.CaminhoRequisicao = caso.configurada;
        DefinirImpressoraPadrao({}, false);
        EscolherImpressora(execucao);
        superficie.padrao = 2;  // another run of the same user changes the default
        EXPECT_EQ(ObterImpressoraPadrao(), caso.escolhida);
    }
}

// With no default on the surface, the guard reports a fixed text instead of a name, and leaving
// its scope writes no entry.
TEST_F(ImpressoraPadrao, WithoutADefaultNothingIsDetectedAndNothingIsRestored) {
    superficie.impressoras = {"HP DeskJet"};
    {
        const driver::GuardaImpressoraPadrao guarda = Guarda();
        EXPECT_EQ(guarda.ImpressoraPadraoAnterior(), "Nenhuma impressora Padrão foi detectada");
    }
    EXPECT_TRUE(superficie.padroesDefinidos.empty());
}

// With no printer chosen by the run, the name read follows the surface's default as it changes,
// not the printer selected earlier.
TEST_F(ImpressoraPadrao, TheCurrentPrinterFollowsTheDefaultAfterItsSelection) {
    superficie.impressoras = {"A", "B"};
    superficie.padrao = 0;
    superficie.SelecionarImpressora(1);
    DefinirImpressoraPadrao({}, false);
    superficie.padrao = 1;
    EXPECT_EQ(ObterImpressoraPadrao(), "B");
}

// Device, driver and port joined by commas: 100 + 1 + 100 + 1 + 52 = 254 characters, which fits;
// the second printer's port is one longer, 255, so the call throws after the first entry is
// already written.
TEST_F(ImpressoraPadrao, AnEntryLongerThan254CharactersIsRefused) {
    const std::string dispositivo(100, 'D');
    const std::string driver(100, 'R');
    superficie.impressoras = {dispositivo, dispositivo};
    superficie.nomes = {{dispositivo, driver, std::string(52, 'P')},
                        {dispositivo, driver, std::string(53, 'P')}};

    EXPECT_EQ(driver::EntradaImpressoraPadrao(superficie.nomes[0]).size(), 254u);
    EXPECT_THROW(DefinirImpressoraPadrao(dispositivo, true), driver::ErroImpressora);
    // The first occurrence fits and is written; the second one is refused, not shortened.
    EXPECT_EQ(superficie.padroesDefinidos, std::vector<std::string>{dispositivo});
}

// Empty driver and port fields still keep both commas, so the entry has three fields.
TEST(EntradaImpressoraPadrao, JoinsDeviceDriverAndPortWithCommas) {
    EXPECT_EQ(driver::EntradaImpressoraPadrao({"HP", "HP LaserJet 4", "file:/dev/null"}),
              "HP,HP LaserJet 4,file:/dev/null");
    EXPECT_EQ(driver::EntradaImpressoraPadrao({"HP", "", ""}), "HP,,");
}

}  // namespace
}  // namespace emitdav::testes
