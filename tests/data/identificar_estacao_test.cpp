#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_module.h"
#include "data/estado_programa.h"
#include "data/janela_principal.h"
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
        data::DadosEstacao = {};
        data::DefinirMessageBox(&caixa);
        data::DefinirTituloJanelaPrincipal([this](const std::string& texto) { titulo = texto; });
    }
    ~IdentificarEstacaoTeste() override {
        data::DefinirMessageBox(nullptr);
        data::DefinirTituloJanelaPrincipal(nullptr);
    }

    std::string Banco() const { return pasta.Caminho() + "dados/torvanex.bd"; }

    void Usuario(const std::string& nome) {
        const char* argumentos[] = {"emitdav", "3", "", nome.c_str()};
        data::DefinirLinhaComando(4, argumentos);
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
    Usuario("jos\xc3");
    EXPECT_EQ(dm.IdentificarEstacao(), "BASE");
    EXPECT_EQ(titulo, data::Utf8ToCp1252(" Usuário: \"jos\xc3\"  Estação: 12"));
    EXPECT_EQ(data::DadosEstacao.NomeUsuario, "jos\xc3");
    EXPECT_EQ(data::DadosEstacao.CodigoEstacao, "12");
    EXPECT_EQ(data::DadosEstacao.CaminhoRequisicao, "HP Laser");
    EXPECT_EQ(data::DadosEstacao.CaminhoOM, "Epson OM");
    EXPECT_EQ(data::DadosEstacao.CaminhoCQ, "Epson OM");
    EXPECT_EQ(data::DadosEstacao.CaminhoECF, "12");
    EXPECT_TRUE(caixa.mensagens.empty());
    EXPECT_FALSE(data::JanelaPrincipalFechada());
    EXPECT_FALSE(dm.SQLConnection1.Connected());
}

TEST_F(IdentificarEstacaoTeste, WithoutFiscalPrinterTheTitleStandsAndTheWindowCloses) {
    ExecutarSql(Banco(),
                "insert into ESTACOES (ESTACAO, DATBASNAM, USUARIO) values ('01', 'B', "
                "'ANA')");
    Usuario("ana");
    EXPECT_EQ(dm.IdentificarEstacao(), "B");
    EXPECT_EQ(titulo, data::Utf8ToCp1252(" Usuário: \"ana\"  Estação: 01"));
    EXPECT_TRUE(data::JanelaPrincipalFechada());
    ASSERT_EQ(caixa.mensagens.size(), 1u);
    EXPECT_EQ(caixa.mensagens[0].rfind("Falha na configuração do sistema", 0), 0u);
}

TEST_F(IdentificarEstacaoTeste, WithoutAUserTheQueryAsksForAnEmptyName) {
    ExecutarSql(Banco(),
                "insert into ESTACOES (ESTACAO, DATBASNAM, USUARIO, CAMINHOECF) values "
                "('01', 'B', '', '12')");
    const char* argumentos[] = {"emitdav"};
    data::DefinirLinhaComando(1, argumentos);
    EXPECT_EQ(dm.IdentificarEstacao(), "B");
    EXPECT_EQ(data::DadosEstacao.NomeUsuario, "");
}

}  // namespace
}  // namespace emitdav::testes
