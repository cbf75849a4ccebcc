#include <gtest/gtest.h>

#include <string>

#include "data/data_module.h"
#include "support/bancos_teste.h"
#include "support/pasta_temporaria.h"

namespace emitdav::testes {
namespace {

// The data module's Relatorios on a real embedded interface database: every post and delete is
// applied at once and followed by a refresh.
class RelatoriosTeste : public ::testing::Test {
  protected:
    RelatoriosTeste() {
        CriarBancos(pasta.Caminho());
        dm.SQLConnection2.Params.Database = Banco();
    }

    std::string Banco() const { return pasta.Caminho() + "Interfac/torvanex.bd"; }

    std::vector<data::SqlRow> Linhas() const {
        return ExecutarSql(Banco(), "select CAMPO, CONTEUDO, Y from RELATORIO order by CAMPO", {},
                           1);
    }

    void Incluir(const std::string& campo, const std::string& conteudo, int y) {
        dm.Relatorios.Append();
        dm.Relatorios.FieldByName("Relatorio").SetAsString("DAV3");
        dm.Relatorios.FieldByName("Campo").SetAsString(campo);
        dm.Relatorios.FieldByName("Conteudo").SetAsString(conteudo);
        dm.Relatorios.FieldByName("Y").SetAsInteger(y);
        dm.Relatorios.Post();
    }

    PastaTemporaria pasta;
    data::TDM dm;
};

TEST_F(RelatoriosTeste, EachPostedRowReachesTheDatabaseAtOnce) {
    dm.Relatorios.Open();
    Incluir("C10001", "Primeira", 10);
    Incluir("C10002", "Segunda", 20);
    EXPECT_EQ(dm.Relatorios.RecordCount(), 2);
    dm.Relatorios.Close();  // the rows are in the table, not only in the cache
    EXPECT_EQ(Linhas(), (std::vector<data::SqlRow>{
                            {std::string("C10001"), std::string("Primeira"), std::int64_t{10}},
                            {std::string("C10002"), std::string("Segunda"), std::int64_t{20}}}));
}

TEST_F(RelatoriosTeste, RowsWithoutKeyAreChangedAndDeletedByAllTheirValues) {
    dm.Relatorios.Open();
    Incluir("C10001", "Igual", 10);
    Incluir("C10002", "Igual", 20);
    dm.Relatorios.First();
    dm.Relatorios.Edit();
    dm.Relatorios.FieldByName("Conteudo").SetAsString("Mudada");
    dm.Relatorios.Post();
    dm.Relatorios.First();
    dm.Relatorios.Next();
    dm.Relatorios.Delete();
    dm.Relatorios.Close();
    EXPECT_EQ(Linhas(), (std::vector<data::SqlRow>{
                            {std::string("C10001"), std::string("Mudada"), std::int64_t{10}}}));
}

// A row the database rejects stays pending, and the post fails with the database's own reason,
// not with the refresh's "Must apply updates before refreshing data" that would hide it.
TEST_F(RelatoriosTeste, ARejectedRowStaysPendingAndThePostFailsWithTheDatabasesMessage) {
    dm.Relatorios.Open();
    try {
        Incluir("C1000123456789012345678", "Campo longo demais", 10);
        FAIL() << "Post did not fail";
    } catch (const data::SqlError& erro) {
        EXPECT_NE(std::string(erro.what()).find("string truncation"), std::string::npos)
            << erro.what();
        EXPECT_EQ(std::string(erro.what()).find("Must apply updates"), std::string::npos);
    }
    EXPECT_EQ(dm.Relatorios.ChangeCount(), 1);
    EXPECT_NE(dm.Relatorios.LastApplyError().find("string truncation"), std::string::npos)
        << dm.Relatorios.LastApplyError();
    dm.Relatorios.Close();
    EXPECT_TRUE(Linhas().empty());
}

}  // namespace
}  // namespace emitdav::testes
