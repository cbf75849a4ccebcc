/*
 * Runs the Firebird driver directly against freshly created embedded databases. Each test connects
 * through Conectar, prepares statements with ? placeholders and executes them with a list of
 * values. It then checks affected-row counts, the returned rows and their C++ types, and the
 * errors raised. The data database is opened in dialect 3 and the interface database in dialect 1,
 * and the expectations follow each dialect's rules.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/sql_driver.h"
#include "support/bancos_teste.h"
#include "support/pasta_temporaria.h"

namespace emitdav::testes {
namespace {

using data::SqlValue;

// The Firebird driver against the embedded databases that the setup script creates.
class SqlFirebirdTeste : public ::testing::Test {
  protected:
    // Each test builds its own fixture and folder, so every database starts as the setup script
    // leaves it and no test sees another's rows.
    SqlFirebirdTeste() { CriarBancos(pasta.Caminho()); }

    std::unique_ptr<data::SqlSession> Conectar(const std::string& banco, int dialeto) {
        // The path is taken relative to the test folder and the dialect is passed on as given, so
        // the caller must choose the one that matches the database.
        return data::SqlDriverFirebird().Connect({.Database = pasta.Caminho() + banco,
                                                  .UserName = "sysdba",
                                                  .Password = "palomerix",
                                                  .SqlDialect = dialeto,
                                                  .VendorLib = "libfbclient.so.2"});
    }

    PastaTemporaria pasta;
};

TEST_F(SqlFirebirdTeste, ValuesTravelAsParametersAndComeBackWithTheirTypes) {
    auto sessao = Conectar("dados/torvanex.bd", 3);
    auto inserir = sessao->Prepare(
        "insert into ECFS (CODIGOECF, ULTIMONCUPOM, PARAM10, PARAM11) values (?, ?, ?, ?)");
    // A null SqlValue, a quote, a trailing space, a high byte and an empty string are all bound as
    // parameters, so the quote needs no escaping in the SQL text.
    EXPECT_EQ(
        inserir->Execute({std::int64_t{-5}, SqlValue{}, std::string("a'b\xe9 "), std::string("")})
            .RowsAffected,
        1);
    auto consulta = sessao->Prepare(
        "select CODIGOECF, ULTIMONCUPOM, PARAM10, PARAM11, cast('x' as char(3)) as FIXO, "
        "cast(2.5 as numeric(5,2)) as DECIMAL_, date '2024-02-29' as DIA from ECFS");
    EXPECT_EQ(consulta->Columns(),
              (std::vector<std::string>{"CODIGOECF", "ULTIMONCUPOM", "PARAM10", "PARAM11", "FIXO",
                                        "DECIMAL_", "DIA"}));
    const auto linhas = consulta->Execute({}).Rows;
    ASSERT_EQ(linhas.size(), 1u);
    // Integers come back as int64 and nulls as an empty SqlValue. CHAR(3) keeps its padding to
    // three characters, NUMERIC(5,2) comes back as text with both decimals, and a DATE comes back
    // as year-month-day text.
    EXPECT_EQ(linhas[0],
              (data::SqlRow{std::int64_t{-5}, SqlValue{}, std::string("a'b\xe9 "), std::string(""),
                            std::string("x  "), std::string("2.50"), std::string("2024-02-29")}));
    auto apagar = sessao->Prepare("delete from ECFS where CODIGOECF <> ?");
    // The select found a single row, so this delete, which matches any code but 0, removes just
    // the inserted one.
    EXPECT_EQ(apagar->Execute({std::int64_t{0}}).RowsAffected, 1);
}

TEST_F(SqlFirebirdTeste, TheInterfaceDatabaseSpeaksDialect1) {
    auto sessao = Conectar("Interfac/torvanex.bd", 1);
    // In dialect 1, double quotes delimit a string literal just as single quotes do. X takes both
    // the text 42 and the integer -7 and returns both as int64.
    sessao->Prepare("insert into RELATORIO (RELATORIO, CAMPO, X) values (\"DAV3\", ?, ?)")
        ->Execute({std::string("C10001"), std::string("42")});
    sessao->Prepare("insert into RELATORIO (RELATORIO, CAMPO, X) values ('DAV3', ?, ?)")
        ->Execute({std::string("C10002"), std::int64_t{-7}});
    const auto linhas =
        sessao->Prepare("select CAMPO, X from RELATORIO where RELATORIO = 'DAV3' order by CAMPO")
            ->Execute({});
    EXPECT_EQ(linhas.Rows, (std::vector<data::SqlRow>{{std::string("C10001"), std::int64_t{42}},
                                                      {std::string("C10002"), std::int64_t{-7}}}));
}

TEST_F(SqlFirebirdTeste, ErrorsCarryTheClientsMessage) {
    auto sessao = Conectar("dados/torvanex.bd", 3);
    try {
        sessao->Prepare("select * from NAO_EXISTE");
        FAIL() << "no error";
    } catch (const data::SqlError& erro) {
        // Failures already surface from Prepare, not only from Execute, and the message keeps the
        // client's lines joined by newlines.
        EXPECT_NE(std::string(erro.what()).find("Table unknown\nNAO_EXISTE"), std::string::npos)
            << erro.what();
    }
    auto inserir = sessao->Prepare("insert into ESTACOES (ESTACAO) values (?)");
    // This first insert succeeds, so the repeat of the same key is what fails, and the same
    // prepared statement still raises SqlError for each later bad call.
    inserir->Execute({std::string("01")});
    EXPECT_THROW(inserir->Execute({std::string("01")}), data::SqlError);    // primary key
    EXPECT_THROW(inserir->Execute({std::string("0123")}), data::SqlError);  // too long
    EXPECT_THROW(inserir->Execute({}), data::SqlError);                     // parameter missing
}

}  // namespace
}  // namespace emitdav::testes
