#include <gtest/gtest.h>

#include <string>

#include "e2e/observador_arquivo.h"
#include "e2e/programa_emitdav.h"

namespace emitdav::testes {
namespace {

// The demo's set-up: folder printers, the station's printer named on the command line.
TEST(ImpressoraPasta, TheStationsPrinterIsTheDefaultDuringTheRunAndTheOldOneComesBack) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", IniModeloTexto());
    programa.Escrever("impressoras/Demo_PDF/dpi", "600");
    programa.Escrever("impressoras/Escritorio/dpi", "300");
    programa.Escrever("impressoras/default", "Escritorio\n");

    ObservadorArquivo padrao(programa.Pasta() + "impressoras/default");
    const std::string arquivo = programa.Escrever("fila/dav.txt", "DAV de teste\n");
    const ResultadoProcesso resultado =
        programa.Executar({"3", arquivo, "usuario", "demo", "GERENCIMPRESSAO"});

    EXPECT_EQ(padrao.Parar(),
              (std::vector<std::string>{"Escritorio\n", "Demo_PDF\n", "Escritorio\n"}));
    EXPECT_EQ(resultado.erros, "");
    EXPECT_EQ(resultado.status, 0);
}

}  // namespace
}  // namespace emitdav::testes
