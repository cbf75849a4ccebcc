/*
 * Drives the cached-update client dataset through the fake SQL driver: a connection, a SELECT
 * dataset, a provider that writes back to table T keyed on ESTACAO, and the client dataset on top.
 * Each test starts from the two canned rows, moves the cursor, reads fields and queues edits,
 * deletes and appends. It then checks what ApplyUpdates sent to the fake: statement text,
 * parameters, order, preparations and failures left pending. The fake also counts sessions and
 * SELECT runs, so tests can check when the connection opens and when rows are read.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/client_dataset.h"
#include "data/erros.h"
#include "data/fake_sql_driver.h"

namespace emitdav::testes {
namespace {

using data::SqlRow;
using data::SqlValue;

// The fake answers a SELECT only when the prepared text equals a text registered with Consulta, so
// this constant serves both as the query and as the registration key.
constexpr char kSelect[] = "select ESTACAO, EMUSO, NUMERO from T";

// A cached dataset over table T (key ESTACAO) on a connection to the fake server, which
// answers the SELECT with two rows.
class ClientDataSetTeste : public ::testing::Test {
  protected:
    // Members are built before this body runs, so setting the driver here works only because none
    // of them connects before Open, which the connection test checks through a zero session count.
    ClientDataSetTeste() {
        data::SetSqlDriver(&servidor);
        servidor.Consulta(kSelect, {"ESTACAO", "EMUSO", "NUMERO"},
                          {{std::string("01"), SqlValue{}, std::int64_t{7}},
                           {std::string("02"), std::string("S"), std::int64_t{-12}}});
    }
    // The fake is a member destroyed right after this body, so the dataset is closed and the
    // global driver pointer cleared while it still exists.
    ~ClientDataSetTeste() override {
        conjunto.Close();
        data::SetSqlDriver(nullptr);
    }

    FakeSqlDriver servidor;
    data::SqlConnection conexao{"Teste", {}};
    data::SqlDataSet consulta{&conexao, kSelect, {}};
    // WhereKeyOnly locates rows by ESTACAO alone, which gives the where ESTACAO = ? clauses
    // expected below.
    data::DataSetProvider provedor{&consulta, data::UpdateMode::WhereKeyOnly, "T", {"ESTACAO"}};
    data::ClientDataSet conjunto{provedor};
};

TEST_F(ClientDataSetTeste, ColumnsAreReachedByNameInAnyCaseAndReadAsTextOrInteger) {
    conjunto.Open();
    EXPECT_EQ(conjunto.FieldByName("estacao").AsString(), "01");
    EXPECT_EQ(conjunto.FieldByName("Numero").AsString(), "7");
    EXPECT_EQ(conjunto.FieldByName("EMUSO").AsString(), "");
    EXPECT_TRUE(conjunto.FieldByName("EmUso").IsNull());
    EXPECT_EQ(conjunto.FieldByName("estacao").AsInteger(), 1);
    conjunto.Next();
    EXPECT_EQ(conjunto.FieldByName("NUMERO").AsString(), "-12");
    EXPECT_FALSE(conjunto.Eof());
    conjunto.Next();
    EXPECT_TRUE(conjunto.Eof());
    EXPECT_EQ(conjunto.FieldByName("ESTACAO").AsString(), "02");  // stays on the last row
    EXPECT_THROW(conjunto.FieldByName("NADA"), data::SqlError);
}

TEST_F(ClientDataSetTeste, AnEmptyResultReadsAsEmptyText) {
    servidor.Consulta(kSelect, {"ESTACAO", "EMUSO", "NUMERO"}, {});
    conjunto.Open();
    EXPECT_TRUE(conjunto.Eof());
    EXPECT_EQ(conjunto.FieldByName("NUMERO").AsString(), "");
    EXPECT_EQ(conjunto.FieldByName("ESTACAO").AsString(), "");
}

TEST_F(ClientDataSetTeste, TextThatIsNoIntegerFailsToReadAsOne) {
    servidor.Consulta(kSelect, {"ESTACAO"}, {{std::string("0A")}});
    conjunto.Open();
    EXPECT_THROW(conjunto.FieldByName("ESTACAO").AsInteger(), data::ErroConversao);
}

TEST_F(ClientDataSetTeste, EachChangeIsAppliedAsOneStatementWithItsValuesAsParameters) {
    conjunto.Open();
    conjunto.Edit();
    conjunto.FieldByName("EMUSO").SetAsString("S");
    conjunto.Post();
    conjunto.Next();
    conjunto.Delete();
    conjunto.Append();
    conjunto.FieldByName("ESTACAO").SetAsString("it's");
    conjunto.FieldByName("NUMERO").SetAsInteger(3);
    conjunto.Post();
    EXPECT_EQ(conjunto.ChangeCount(), 3);

    // The argument caps failures: -1 tries every change, while 0 stops after the first failure, as
    // the failure-limit test shows; the result is the number of changes that failed.
    EXPECT_EQ(conjunto.ApplyUpdates(-1), 0);
    EXPECT_EQ(conjunto.ChangeCount(), 0);
    ASSERT_EQ(servidor.executados.size(), 3u);
    // Changes were made as update, delete, insert, yet run as delete, update, insert; the update
    // sets only EMUSO, the one field changed, and the insert lists only the two fields set.
    EXPECT_EQ(servidor.executados[0].sql, "delete from T where ESTACAO = ?");
    EXPECT_EQ(servidor.executados[0].parametros, (std::vector<SqlValue>{std::string("02")}));
    EXPECT_EQ(servidor.executados[1].sql, "update T set EMUSO = ? where ESTACAO = ?");
    EXPECT_EQ(servidor.executados[1].parametros,
              (std::vector<SqlValue>{std::string("S"), std::string("01")}));
    EXPECT_EQ(servidor.executados[2].sql, "insert into T (ESTACAO, NUMERO) values (?, ?)");
    EXPECT_EQ(servidor.executados[2].parametros,
              (std::vector<SqlValue>{std::string("it's"), std::int64_t{3}}));
}

TEST_F(ClientDataSetTeste, RowsAppliedOneAtATimeReuseTheirPreparedStatement) {
    conjunto.Open();
    // Counted after Open so the SELECT does not count; the three single-row applies of the same
    // insert text then add exactly one preparation.
    const int antes = servidor.preparados;
    for (const char* estacao : {"03", "04", "05"}) {
        conjunto.Append();
        conjunto.FieldByName("ESTACAO").SetAsString(estacao);
        conjunto.Post();
        EXPECT_EQ(conjunto.ApplyUpdates(-1), 0);
    }
    ASSERT_EQ(servidor.executados.size(), 3u);
    EXPECT_EQ(servidor.executados[2].parametros, (std::vector<SqlValue>{std::string("05")}));
    EXPECT_EQ(servidor.preparados - antes, 1);
}

// WhereAll matches every column against the value it was read with; the NULL EMUSO becomes is null
// with no parameter, so three parameters are bound, not four.
TEST_F(ClientDataSetTeste, AllColumnsModeFindsTheRowByEveryValueItWasReadWith) {
    provedor.Mode = data::UpdateMode::WhereAll;
    conjunto.Open();
    conjunto.Edit();
    conjunto.FieldByName("NUMERO").SetAsInteger(8);
    conjunto.Post();
    conjunto.ApplyUpdates(-1);
    ASSERT_EQ(servidor.executados.size(), 1u);
    EXPECT_EQ(servidor.executados[0].sql,
              "update T set NUMERO = ? where ESTACAO = ? and EMUSO is null and NUMERO = ?");
    EXPECT_EQ(servidor.executados[0].parametros,
              (std::vector<SqlValue>{std::int64_t{8}, std::string("01"), std::int64_t{7}}));
}

TEST_F(ClientDataSetTeste, ARejectedChangeStaysPendingAndRefreshRefusesUntilItIsApplied) {
    conjunto.Open();
    conjunto.Edit();
    conjunto.FieldByName("EMUSO").SetAsString("S");
    conjunto.Post();
    conjunto.Append();
    conjunto.FieldByName("ESTACAO").SetAsString("03");
    conjunto.Post();

    // The fake rejects any statement whose text contains this word, so the update fails while the
    // insert succeeds, leaving one change and the driver's message as LastApplyError.
    servidor.rejeitar = "update";
    EXPECT_EQ(conjunto.ApplyUpdates(-1), 1);
    EXPECT_EQ(conjunto.LastApplyError(), "violation of a constraint");
    EXPECT_EQ(conjunto.ChangeCount(), 1);  // the insert went through, the update waits
    try {
        conjunto.Refresh();
        FAIL() << "Refresh did not fail";
    } catch (const data::SqlError& erro) {
        EXPECT_STREQ(erro.what(), "Must apply updates before refreshing data");
    }

    servidor.rejeitar.clear();
    EXPECT_EQ(conjunto.ApplyUpdates(-1), 0);
    EXPECT_NO_THROW(conjunto.Refresh());
}

TEST_F(ClientDataSetTeste, AnUpdateThatFindsNoRowIsRejected) {
    // Every non-SELECT now reports zero affected rows, which the dataset treats as a failed change
    // with its own message.
    servidor.LinhasAfetadas = 0;
    conjunto.Open();
    conjunto.Edit();
    conjunto.FieldByName("EMUSO").SetAsString("S");
    conjunto.Post();
    EXPECT_EQ(conjunto.ApplyUpdates(-1), 1);
    EXPECT_EQ(conjunto.LastApplyError(), "Record not found or changed by another user");
    EXPECT_EQ(conjunto.ChangeCount(), 1);
}

TEST_F(ClientDataSetTeste, ApplyStopsOnceMoreChangesFailedThanAllowed) {
    conjunto.Open();
    for (int i = 0; i < 3; ++i) {
        conjunto.Append();
        conjunto.FieldByName("ESTACAO").SetAsString(std::to_string(i));
        conjunto.Post();
    }
    servidor.rejeitar = "insert";
    // All three inserts are rejected: a limit of 0 stops once one failure exceeds it, returning 1;
    // -1 then retries all three, none having been applied, and returns 3.
    EXPECT_EQ(conjunto.ApplyUpdates(0), 1);
    EXPECT_EQ(conjunto.ApplyUpdates(-1), 3);
}

// Appending after every refresh must not read the table again and again: the rows are read
// when somebody looks at them, and then show appended rows after the table's.
TEST_F(ClientDataSetTeste, RefreshReadsTheRowsOnlyWhenTheyAreLookedAt) {
    conjunto.AfterPost = [](data::ClientDataSet& dados) {
        dados.ApplyUpdates(-1);
        dados.Refresh();
    };
    conjunto.Open();
    for (int i = 0; i < 80; ++i) {
        conjunto.Append();
        conjunto.FieldByName("ESTACAO").SetAsString("N" + std::to_string(i));
        conjunto.Post();
    }
    // Each post applied its insert, 80 in all, yet no Refresh read the table, since nothing looked
    // at the rows.
    EXPECT_EQ(servidor.selectsExecutados, 0);
    EXPECT_EQ(servidor.executados.size(), 80u);

    conjunto.AfterPost = nullptr;
    conjunto.Append();
    conjunto.FieldByName("ESTACAO").SetAsString("novo");
    conjunto.Post();
    EXPECT_EQ(conjunto.FieldByName("ESTACAO").AsString(), "novo");
    EXPECT_EQ(servidor.selectsExecutados, 1);
    // The fake still answers with its two canned rows, so the count is those two plus the pending
    // appended row, which comes after them, so First lands on 01.
    EXPECT_EQ(conjunto.RecordCount(), 3);
    conjunto.First();
    EXPECT_EQ(conjunto.FieldByName("ESTACAO").AsString(), "01");
}

TEST_F(ClientDataSetTeste, TheConnectionIsOpenOnlyWhileADatasetOrStatementNeedsIt) {
    EXPECT_EQ(servidor.conexoes, 0);
    conjunto.Open();
    EXPECT_TRUE(conexao.Connected());
    EXPECT_THROW(conexao.Close(), data::SqlError);
    conjunto.Close();
    EXPECT_FALSE(conexao.Connected());

    data::SqlQuery comando(conexao);
    comando.SQL = "delete from T";
    EXPECT_EQ(comando.ExecSQL(), 1);
    EXPECT_EQ(servidor.sessoesAbertas, 0);
    // ExecSQL returns the fake's one affected row; the command opened its own session, the second
    // one counted, and closed it again.
    EXPECT_EQ(servidor.conexoes, 2);
}

TEST_F(ClientDataSetTeste, CloseDropsChangesNotApplied) {
    conjunto.Open();
    // The delete is only queued; Close discards it, so reopening shows both rows and nothing
    // reached the fake.
    conjunto.Delete();
    conjunto.Close();
    conjunto.Open();
    EXPECT_EQ(conjunto.ChangeCount(), 0);
    EXPECT_EQ(conjunto.RecordCount(), 2);
    EXPECT_TRUE(servidor.executados.empty());
}

}  // namespace
}  // namespace emitdav::testes
