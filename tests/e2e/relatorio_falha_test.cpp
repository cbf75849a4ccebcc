#include <gtest/gtest.h>

#include <string>

#include "e2e/programa_emitdav.h"
#include "reporter/handling/log/log_file.h"

namespace emitdav::testes {
namespace {

using rudevudid::capture::TLogFile;

struct Falha {
    ResultadoProcesso resultado;
    std::string log;
};

// A headless run whose print configuration cannot be read: the failure reaches the application's
// exception handling, which hands it to the reporter.
Falha ExecutarComFalha(const ProgramaEmitdav& programa) {
    programa.Escrever("TORVANEX.INI", LinhaIni("QDE DE COPIAS", "dois"));
    programa.Escrever("impressoras/PDF/dpi", "600");
    Falha falha;
    falha.resultado =
        programa.Executar({"", "/nonexistent/file.txt", "user", "PDF", "GERENCIMPRESSAO"});
    falha.log = programa.Pasta() + ".local/share/RudevuDid/emitdav.rdl";
    return falha;
}

std::size_t Ocorrencias(const std::string& texto, const std::string& parte) {
    std::size_t total = 0;
    for (auto i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) {
        ++total;
    }
    return total;
}

TEST(RelatorioFalha, AFailureOfAHeadlessRunIsReportedOnceOnStderrAndInTheLog) {
    ProgramaEmitdav programa;
    const Falha falha = ExecutarComFalha(programa);
    EXPECT_EQ(falha.resultado.status, 1);
    EXPECT_EQ(Ocorrencias(falha.resultado.erros, "RudevuDid 6.0.6\r\n"), 1u);
    EXPECT_EQ(falha.resultado.saida, "");

    const TLogFile log(falha.log, true);
    ASSERT_EQ(log.EntryCount(), 1);
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "emitdav::data::ErroConversao");
    EXPECT_EQ(log.GetEntryItem("2.6", 0), "'dois' is not a valid integer value.");
    // The call stack names the driver's code with its files and lines, from the throw up.
    const std::string xml = log.LogXml();
    for (const char* unidade : {"parametros_impressao.cpp", "data_module.cpp", "main.cpp"}) {
        EXPECT_NE(xml.find("Module=\"emitdav\" Unit=\"" + std::string(unidade) + "\""),
                  std::string::npos)
            << unidade << "\n"
            << log.EntryText(0);
    }
    EXPECT_NE(falha.resultado.erros.find(log.GetEntryItem("2.7", 0)), std::string::npos);

    // The assembler listing shows the failing instruction, under headings with its source line.
    const std::string& relatorio = falha.resultado.erros;
    const std::size_t listagem = relatorio.find("Assembler Information:");
    ASSERT_NE(listagem, std::string::npos);
    EXPECT_NE(relatorio.find("; <-- EXCEPTION", listagem), std::string::npos);
    EXPECT_NE(relatorio.find(" (Line=", listagem), std::string::npos);
}

// A headless user sees the failure on standard error: the message first, then the report;
// standard output stays the program's.
TEST(RelatorioFalha, AHeadlessRunShowsTheMessageAndTheReportOnStderrOnly) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", LinhaIni("COR DO FONTE", "255 "));
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    EXPECT_EQ(resultado.erros.rfind("'255 ' is not a valid integer value.\nRudevuDid 6.0.6\r\n", 0),
              0u)
        << resultado.erros;
    EXPECT_EQ(resultado.saida, "");
    EXPECT_EQ(resultado.status, 1);
}

TEST(RelatorioFalha, TwoRunsOfTheSameFailureGiveTheSameBugIdentifier) {
    ProgramaEmitdav primeiro, segundo;
    const Falha a = ExecutarComFalha(primeiro);
    const Falha b = ExecutarComFalha(segundo);
    const TLogFile logA(a.log, true), logB(b.log, true);
    ASSERT_EQ(logA.EntryCount(), 1);
    ASSERT_EQ(logB.EntryCount(), 1);
    EXPECT_EQ(logA.GetEntryItem("2.7", 0), logB.GetEntryItem("2.7", 0));
}

}  // namespace
}  // namespace emitdav::testes
