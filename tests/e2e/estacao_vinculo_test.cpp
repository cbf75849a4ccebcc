/*
 * End-to-end runs of the program against a program folder holding its own databases, checking how
 * a user name from the command line is matched to a row of ESTACOES and which messages reach
 * standard error. Each test adds station rows through the fixture, runs the program with a first
 * argument of "3", an empty second and the user name third, then reads the row back to see whether
 * EMUSO became "S". The message builders hold the exact expected texts, so a test can compare
 * whole error outputs in the order the program writes them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/programa_emitdav.h"
#include "support/bancos_teste.h"

namespace emitdav::testes {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Builds the exact text reported when no station row matches the user; the name appears twice, so
// both places must use the same cut and encoding of the name.
std::string UsuarioSemEstacao(const std::string& nome) {
    return "Não foi possível selecionar uma área de trabalho para o usuário \"" + nome +
           "\". \n\nCausas prováveis: \n\n  1) Na tabela \"Estacoes.db\" não foi incluída uma "
           "estação para o usuário \"" +
           nome +
           "\".\n     Obs: Criar também a área de trabalho física (pasta "
           "C:\\Torvanex\\InterfacXX) para este usuário.\n  --> Favor contactar o suporte "
           "técnico da ZEK SISTEMAS <--\n";
}

// Expected both after an unknown user's message and for a matched station whose CAMINHOECF is
// null, so it does not by itself mean the row lacks a code.
const std::string kSemCodigoECF =
    "Falha na configuração do sistema: Favor preencher o campo \"CodigoECF\" para todos os "
    "registros da tabela ESTACOES antes de prosseguir.\n";

// Reported when CAMINHOECF holds text that is not exactly a CODIGOECF of ECFS; the tests expect
// the run to go on after it.
const std::string kECFInvalido =
    "Erro na configuração do sistema. Favor corrigir: Na versão 13.8 ou superior, o campo "
    "\"CaminhoECF\" da tabela de Estações deve conter o Código de identificação do ECF. E este "
    "código deve estar presente na tabela ECFs, onde deve ser colocado o Caminho do ECF.\n";

// The closing message whenever the user stays unidentified; tests use its absence as the sign that
// the binding succeeded.
const std::string kNaoIdentificado =
    "Não foi possível identificar o usuário. O programa será fechado.\n";

// A program folder with its two databases, ECF 1 in ECFS and no station yet.
class EstacaoVinculo : public ::testing::Test {
  protected:
    // The databases are created inside the program folder and ECF 1 is inserted before any test
    // adds a station, so the code "1" is valid in every test.
    EstacaoVinculo() {
        programa.Escrever("TORVANEX.INI", LinhaIni("QDE DE COPIAS", "1"));
        // Matches the 'PDF' that IncluirEstacao writes into CAMINHOREQUISICAO and CAMINHOOM.
        programa.Escrever("impressoras/PDF/dpi", "600");  // the stations' printer
        CriarBancos(programa.Pasta());
        Dados("insert into ECFS (CODIGOECF, ULTIMONCUPOM) values (1, 0)");
    }

    // Runs SQL directly on the program folder's data database, the same file the program opens.
    std::vector<data::SqlRow> Dados(const std::string& sql,
                                    const std::vector<data::SqlValue>& parametros = {}) const {
        return ExecutarSql(programa.Pasta() + "dados/torvanex.bd", sql, parametros);
    }

    // Every station starts with EMUSO 'N', so an 'S' read afterwards can only come from the run;
    // caminhoECF is a SqlValue so a test can pass an empty value for a null column.
    void IncluirEstacao(const std::string& estacao, const std::string& usuario,
                        const data::SqlValue& caminhoECF, const std::string& datbasnam = "BASE") {
        Dados(
            "insert into ESTACOES (ESTACAO, DATBASNAM, USUARIO, CAMINHOREQUISICAO, CAMINHOOM, "
            "CAMINHOECF, EMUSO) values (?, ?, ?, 'PDF', 'PDF', ?, 'N')",
            {estacao, datbasnam, usuario, caminhoECF});
    }

    // EMUSO and ATCAIXA of a station's row.
    std::pair<std::string, std::string> Uso(const std::string& estacao) const {
        // at(0) throws when the station row is missing, failing the test instead of reading past
        // the end.
        const auto linhas =
            Dados("select EMUSO, ATCAIXA from ESTACOES where ESTACAO = ?", {estacao});
        const auto texto = [](const data::SqlValue& valor) {
            const auto* t = std::get_if<std::string>(&valor);
            // A null column reads as "<null>" so comparisons with "S" or "N" fail visibly.
            return t ? *t : std::string("<null>");
        };
        return {texto(linhas.at(0).at(0)), texto(linhas.at(0).at(1))};
    }

    ProgramaEmitdav programa;
};

// The row has a valid code, yet the unknown user gets three messages in this order and the
// untouched row stays "N".
TEST_F(EstacaoVinculo, AnUnknownUserIsToldWhyAndTheRunEnds) {
    IncluirEstacao("01", "MARIA", std::string("1"));
    const ResultadoProcesso resultado = programa.Executar({"3", "", "joana"});
    EXPECT_EQ(resultado.erros, UsuarioSemEstacao("joana") + kSemCodigoECF + kNaoIdentificado);
    EXPECT_EQ(resultado.status, 1);
    EXPECT_EQ(Uso("01").first, "N");
}

TEST_F(EstacaoVinculo, ABoundStationWithoutFiscalPrinterIsMarkedInUseAndTheRunEnds) {
    // The row is marked in use before the null code ends the run with status 1.
    IncluirEstacao("01", "MARIA", data::SqlValue{});
    const ResultadoProcesso resultado = programa.Executar({"3", "", "maria"});
    EXPECT_EQ(resultado.erros, kSemCodigoECF);
    EXPECT_EQ(resultado.status, 1);
    EXPECT_EQ(Uso("01").first, "S");
}

// The code must be the very decimal text of a CODIGOECF: anything else gets the configuration
// message, and the run goes on with the binding.
TEST_F(EstacaoVinculo, AFiscalPrinterCodeThatIsNotInEcfsShowsTheConfigurationMessage) {
    // Covers a code missing from ECFS, a leading zero, a leading or trailing blank, a sign, a word
    // and a number too large for an integer.
    static constexpr const char* kCodigos[] = {"7", "01", " 1", "1 ", "+1", "um", "99999999999"};
    for (const char* codigo : kCodigos) {
        SCOPED_TRACE(codigo);
        // Each case starts from one fresh row with EMUSO 'N', so the "S" checked comes from this
        // case's run.
        Dados("delete from ESTACOES");
        IncluirEstacao("01", "MARIA", std::string(codigo));
        const ResultadoProcesso resultado = programa.Executar({"3", "", "MARIA"});
        EXPECT_THAT(resultado.erros, StartsWith(kECFInvalido));
        EXPECT_EQ(resultado.erros.find(kNaoIdentificado), std::string::npos);
        EXPECT_EQ(Uso("01").first, "S");
    }
}

TEST_F(EstacaoVinculo, ABoundUsersRowReadsInUseWithTheLastActivity) {
    IncluirEstacao("01", "MARIA", std::string("1"));
    // "Maria" binds to "MARIA", so the match ignores case for plain letters.
    const ResultadoProcesso resultado = programa.Executar({"3", "", "Maria"});
    EXPECT_EQ(resultado.erros.find("Erro na configuração"), std::string::npos) << resultado.erros;
    EXPECT_EQ(resultado.erros.find(kNaoIdentificado), std::string::npos) << resultado.erros;
    const auto [emUso, atividade] = Uso("01");
    EXPECT_EQ(emUso, "S");
    // ATCAIXA gets the literal prefix and a time stamp of six two-digit groups.
    EXPECT_THAT(atividade, MatchesRegex("Ultima atividade: [0-9]{2}/[0-9]{2}/[0-9]{2} "
                                        "[0-9]{2}:[0-9]{2}:[0-9]{2}"));
}

// Names are matched as text: quotes and percent signs are no SQL, letters beyond a to z are
// compared as they are, and a name is cut to 60 characters first.
TEST_F(EstacaoVinculo, UserNamesBindByTheMatchingRulesOnly) {
    // The row's name is exactly 60 characters; the argument adds ten more and still binds, since
    // it is cut to 60 before matching.
    const std::string longo(60, 'x');
    struct Caso {
        std::string linha;
        std::string argumento;
        bool vinculado;
    };
    // The quote and percent cases prove the name is compared as a value: a quote does not break
    // the query and "%" matches nothing.
    const Caso casos[] = {
        {"O'NEIL", "o'neil", true},          {"ANA", "%", false}, {"ANA", "' or '1'='1", false},
        {"Jos\xe9", "jos\xe9", true},   // é (Windows-1252) stays as it is on both sides
        {"JOS\xc9", "jos\xe9", false},  // É is not the upper case of é for this match
        {longo, longo + "yyyyyyyyyy", true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.argumento);
        Dados("delete from ESTACOES");
        IncluirEstacao("01", caso.linha, std::string("1"));
        const ResultadoProcesso resultado = programa.Executar({"3", "", caso.argumento});
        // vinculado decides both checks: a bound case must show "S" and must lack the unidentified
        // message.
        EXPECT_EQ(Uso("01").first, caso.vinculado ? "S" : "N");
        EXPECT_EQ(resultado.erros.find(kNaoIdentificado) == std::string::npos, caso.vinculado)
            << resultado.erros;
    }
}

// The argument is 4 + 70 = 74 characters; cut to 60 it keeps "joão" and 56 z's, and the message
// shows that name in UTF-8.
TEST_F(EstacaoVinculo, MessagesShowTheUserNameCutTo60CharactersAndInUtf8) {
    const ResultadoProcesso resultado =
        programa.Executar({"3", "", "jo\xe3o" + std::string(70, 'z')});
    EXPECT_THAT(resultado.erros, StartsWith(UsuarioSemEstacao("joão" + std::string(56, 'z'))));
}

TEST_F(EstacaoVinculo, AStationWithoutDatabaseNameLeavesTheUserUnidentified) {
    // An empty DATBASNAM makes the matched row unusable: only the closing message appears, with
    // none of the configuration messages.
    IncluirEstacao("01", "MARIA", std::string("1"), "");
    const ResultadoProcesso resultado = programa.Executar({"3", "", "maria"});
    EXPECT_EQ(resultado.erros, kNaoIdentificado);
    EXPECT_EQ(resultado.status, 1);
}

TEST_F(EstacaoVinculo, CaminhoGdsNamesTheFolderOfTheClientLibrary) {
    IncluirEstacao("01", "MARIA", std::string("1"));
    struct Caso {
        const char* linha;
        const char* erro;  // the failure the report names; empty when the run binds
    };
    // A line ending in CR LF or a trailing slash still names the folder; only the first line
    // counts.
    static constexpr Caso kCasos[] = {
        {"/usr/lib/x86_64-linux-gnu\r\n", ""},
        {"/usr/lib/x86_64-linux-gnu/", ""},
        {"\n/nenhuma/pasta", ""},  // an empty first line keeps the system's library
        {"/nenhuma/pasta\n",
         "Unable to load the database client library: "
         "/nenhuma/pasta/libfbclient.so.2: cannot open shared object file"},
    };
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(caso.linha);
        // Reset before each case so the "S" check reflects this run alone.
        Dados("update ESTACOES set EMUSO = 'N'");
        programa.Escrever("CaminhoGDS.txt", caso.linha);
        const ResultadoProcesso resultado = programa.Executar({"3", "", "maria"});
        // The failure goes to the exception reporter: its report on standard error names it.
        EXPECT_THAT(resultado.erros, HasSubstr(caso.erro));
        // An empty erro means the run bound the station; HasSubstr("") always matches, so only
        // this check tells such cases apart.
        EXPECT_EQ(Uso("01").first, *caso.erro ? "N" : "S");
    }
}

TEST_F(EstacaoVinculo, AMissingDatabaseEndsTheStartUpWithTheClientsMessage) {
    // Without the data database the client library's own open error is expected, naming the full
    // path, with status 1.
    std::filesystem::remove(programa.Pasta() + "dados/torvanex.bd");
    const ResultadoProcesso resultado = programa.Executar({"3", "", "maria"});
    EXPECT_THAT(resultado.erros, HasSubstr("I/O error during \"open\" operation for file \"" +
                                           programa.Pasta() + "dados/torvanex.bd\""));
    EXPECT_EQ(resultado.status, 1);
}

}  // namespace
}  // namespace emitdav::testes
