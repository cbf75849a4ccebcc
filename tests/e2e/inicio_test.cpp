#include <gtest/gtest.h>

#include <string>

#include "e2e/programa_emitdav.h"
#include "help/documentacao.h"
#include "support/bancos_teste.h"

namespace emitdav::testes {
namespace {

TEST(InicioEmitdav, WithoutTorvanexIniShowsTheMessageAndEndsWithStatus1) {
    ProgramaEmitdav programa;
    CriarBancos(programa.Pasta(), true);
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    EXPECT_EQ(resultado.erros, "Arquivo TORVANEX.INI não encontrado.\n");
    EXPECT_EQ(resultado.saida, "");
    EXPECT_EQ(resultado.status, 1);
}

TEST(InicioEmitdav, WithAValidIniRunsTheJobAndEndsWithStatus0) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", LinhaIni("QDE DE COPIAS", "2"));
    CriarBancos(programa.Pasta(), true);
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    EXPECT_EQ(resultado.erros, "");
    EXPECT_EQ(resultado.status, 0);
}

TEST(InicioEmitdav, ManualGoesToStandardOutput) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", "");
    const ResultadoProcesso resultado =
        programa.Executar({"manual", "", "usuario", "HP", "GERENCIMPRESSAO"});
    EXPECT_EQ(resultado.saida, help::TextoDocumentacao());
    EXPECT_EQ(resultado.status, 0);
}

TEST(InicioEmitdav, AnInvalidSettingIsReportedAndTheRunEndsWithStatus1) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", LinhaIni("QDE DE COPIAS", "dois"));
    const ResultadoProcesso resultado = programa.Executar({});
    EXPECT_EQ(resultado.erros, "'dois' is not a valid integer value\n");
    EXPECT_EQ(resultado.status, 1);
}

}  // namespace
}  // namespace emitdav::testes
