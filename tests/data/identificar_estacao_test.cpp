/*
 * Runs TDM::IdentificarEstacao against a real embedded main database built in a temporary folder,
 * with a message box that records instead of showing and a title callback that stores the text.
 * Each test inserts one ESTACOES row, builds program state from a command line naming a user, and
 * checks the returned database name, the station data copied into the state, the title and whether
 * the main window was closed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_module.h"
#include "data/estado_programa.h"
#include "data/mensagens.h"
#include "data/windows1252.h"
#include "support/bancos_teste.h"
#include "support/pasta_temporaria.h"

namespace emitdav::testes {
namespace {

class CaixaGravadora final : public data::MessageBox {
  public:
    void Show(const std::string& texto) override { mensagens.push_back(texto); }
    std::vector<std::string> mensagens;
};

// The binding on a real embedded main database, with the main window's title and close
// recorded.
class IdentificarEstacaoTeste : public ::testing::Test {
  protected:
    IdentificarEstacaoTeste() {
        CriarBancos(pasta.Caminho());
        ExecutarSql(Banco(), "insert into ECFS (CODIGOECF) values (12)");
        dm.SQLConnection1.Params.Database = Banco();
        // The box stays installed only while the fixture lives; the destructor clears it before
        // caixa is destroyed.
        data::DefinirMessageBox(&caixa);
    }
    ~IdentificarEstacaoTeste() override { data::DefinirMessageBox(nullptr); }

    std::string Banco() const { return pasta.Caminho() + "dados/torvanex.bd"; }

    // The run of a command line whose third parameter is the user, with its title recorded.
    data::TEstadoPrograma Usuario(const std::string& nome, int argc = 4) {
        // The user is the fourth argument; an argc of 1 hides it, giving an empty user name.
        const char* argumentos[] = {"emitdav", "3", "", nome.c_str()};
        data::TEstadoPrograma estado(argc, argumentos);
        estado.MudarTituloJanelaPrincipal = [this](const std::string& texto) { titulo = texto; };
        return estado;
    }

    PastaTemporaria pasta;
    data::TDM dm;
    CaixaGravadora caixa;
    std::string titulo;
};

TEST_F(IdentificarEstacaoTeste, ABoundStationFillsTheBindingAndTheTitle) {
    ExecutarSql(Banco(),
                "insert into ESTACOES (ESTACAO, DATBASNAM, USUARIO, CAMINHOREQUISICAO, CAMINHOOM, "
                "CAMINHOECF) values ('123', 'BASE', 'JOS\xc3', 'HP Laser', 'Epson OM', '12')");
    data::TEstadoPrograma estado = Usuario("jos\xc3");
    EXPECT_EQ(dm.IdentificarEstacao(estado), "BASE");
    EXPECT_EQ(titulo, data::Utf8ToCp1252(" Usuário: \"jos\xc3\"  Estação: 12"));
    EXPECT_EQ(estado.DadosEstacao.NomeUsuario, "jos\xc3");
    EXPECT_EQ(estado.DadosEstacao.CodigoEstacao, "12");
    EXPECT_EQ(estado.DadosEstacao.CaminhoRequisicao, "HP Laser");
    EXPECT_EQ(estado.DadosEstacao.CaminhoOM, "Epson OM");
    // No CAMINHOCQ value is inserted, so CaminhoCQ repeats CaminhoOM.
    EXPECT_EQ(estado.DadosEstacao.CaminhoCQ, "Epson OM");
    EXPECT_EQ(estado.DadosEstacao.CaminhoECF, "12");
    EXPECT_TRUE(caixa.mensagens.empty());
    EXPECT_FALSE(estado.JanelaPrincipalFechada);
    // The connection is closed again once the binding has been read.
    EXPECT_FALSE(dm.SQLConnection1.Connected());
}

TEST_F(IdentificarEstacaoTeste, WithoutFiscalPrinterTheTitleStandsAndTheWindowCloses) {
    // The row has no CAMINHOECF; lower-case ana still finds ANA, the database name is returned and
    // the title set, but one configuration error is shown and the main window closed.
    ExecutarSql(Banco(),
                "insert into ESTACOES (ESTACAO, DATBASNAM, USUARIO) values ('01', 'B', "
                "'ANA')");
    data::TEstadoPrograma estado = Usuario("ana");
    EXPECT_EQ(dm.IdentificarEstacao(estado), "B");
    EXPECT_EQ(titulo, data::Utf8ToCp1252(" Usuário: \"ana\"  Estação: 01"));
    EXPECT_TRUE(estado.JanelaPrincipalFechada);
    ASSERT_EQ(caixa.mensagens.size(), 1u);
    EXPECT_EQ(caixa.mensagens[0].rfind("Falha na configuração do sistema", 0), 0u);
}

TEST_F(IdentificarEstacaoTeste, WithoutAUserTheQueryAsksForAnEmptyName) {
    ExecutarSql(Banco(),
                "insert into ESTACOES (ESTACAO, DATBASNAM, USUARIO, CAMINHOECF) values "
                "('01', 'B', '', '12')");
    data::TEstadoPrograma estado = Usuario("", 1);
    EXPECT_EQ(dm.IdentificarEstacao(estado), "B");
    EXPECT_EQ(estado.DadosEstacao.NomeUsuario, "");
}

}  // namespace
}  // namespace emitdav::testes
