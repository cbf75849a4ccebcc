#include <gtest/gtest.h>

#include <string>

#include "e2e/programa_emitdav.h"
#include "help/documentacao.h"
#include "support/bancos_teste.h"

namespace emitdav::testes {
namespace {

// What a run without a configured printer shows, with no printer installed.
constexpr const char* kSemImpressora =
    "Não foi especificado o local da impressão da requisição no campo CAMINHOREQUISICAO da "
    "tabela ESTACOES.\nImpressoras instaladas: \n\n";

TEST(InicioEmitdav, WithoutTorvanexIniShowsTheMessageAndEndsWithStatus1) {
    ProgramaEmitdav programa;
    CriarBancos(programa.Pasta(), true);
    programa.Escrever("impressoras/Demo_PDF/dpi", "600");  // the demo station's printer
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    EXPECT_EQ(resultado.erros, "Arquivo TORVANEX.INI não encontrado.\n");
    EXPECT_EQ(resultado.saida, "");
    EXPECT_EQ(resultado.status, 1);
}

TEST(InicioEmitdav, WithAValidIniRunsTheJobAndEndsWithStatus0) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", IniModeloTexto());
    programa.Escrever("Interfac01/Pedido.txt", "01DAV de teste\r\n");
    CriarBancos(programa.Pasta(), true);
    programa.Escrever("impressoras/Demo_PDF/dpi", "600");  // the demo station's printer
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    EXPECT_EQ(resultado.erros, "");
    EXPECT_EQ(resultado.status, 0);
}

TEST(InicioEmitdav, AcceptsAnyNumberOfParametersAndAnyBytes) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", IniModeloTexto());
    programa.Escrever("impressoras/PDF/dpi", "600");
    const std::vector<std::string> chamadas[] = {
        {"1", "fila \xe1", "3", "PDF", "gerencimpressao", "6", "7"},
        {"\xff\xfe", "fila \xe1", "usu\xe1rio 'x' %s", "PDF", "GERENCIMPRESSAO", "-platform",
         "xcb"},
        {"", "fila \xe1", "", "PDF", "GERENCIMPRESSAO"},
    };
    for (const auto& argumentos : chamadas) {
        SCOPED_TRACE(argumentos.front());
        // Print-manager mode prints the file of the second parameter, then deletes it.
        programa.Escrever("fila \xe1", "DAV\n");
        const ResultadoProcesso resultado = programa.Executar(argumentos);
        EXPECT_EQ(resultado.erros, "");
        EXPECT_EQ(resultado.status, 0);
    }
}

TEST(InicioEmitdav, ManualGoesToStandardOutput) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", "");
    const ResultadoProcesso resultado =
        programa.Executar({"manual", "", "usuario", "HP", "GERENCIMPRESSAO"});
    EXPECT_EQ(resultado.saida, help::TextoDocumentacao());
    EXPECT_EQ(resultado.status, 0);
}

// The failure goes to the exception reporter, whose report (headless: on standard error, after
// the message) carries it; the run goes on to the station binding and ends with status 1.
TEST(InicioEmitdav, AnInvalidSettingIsReportedAndTheRunEndsWithStatus1) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", LinhaIni("QDE DE COPIAS", "dois"));
    const ResultadoProcesso resultado = programa.Executar({});
    EXPECT_EQ(resultado.erros.rfind("'dois' is not a valid integer value.\nRudevuDid 6.0.6\r\n", 0),
              0u)
        << resultado.erros;
    EXPECT_TRUE(resultado.erros.ends_with(kSemImpressora)) << resultado.erros;
    EXPECT_EQ(resultado.saida, "");
    EXPECT_EQ(resultado.status, 1);
}

}  // namespace
}  // namespace emitdav::testes
