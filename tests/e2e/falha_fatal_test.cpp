#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/programa_emitdav.h"

namespace emitdav::testes {
namespace {

std::string Conteudo(const std::string& caminho) {
    std::ifstream arquivo(caminho);
    std::ostringstream texto;
    texto << arquivo.rdbuf();
    return texto.str();
}

bool HaPaginas(const std::string& pasta) {
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
        if (entrada.path().extension() == ".pdf") {
            return true;
        }
    }
    return false;
}

// A restarted print run would print its document a second time: after a fatal failure the
// program ends, and nothing of it prints later.
TEST(FalhaFatal, TheRunEndsAndNoRestartedCopyPrintsTheDocument) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", IniModeloTexto());
    programa.Escrever("impressoras/Demo_PDF/dpi", "300");
    programa.Escrever("impressoras/Escritorio/dpi", "300");
    programa.Escrever("impressoras/default", "Escritorio\n");
    const std::string arquivo = programa.Escrever("fila/dav.txt", "DAV de teste\n");
    const std::string paginas = programa.Pasta() + "impressoras/Demo_PDF";

    ProcessoFilho emitdav =
        programa.Iniciar({"3", arquivo, "usuario", "Demo_PDF", "GERENCIMPRESSAO"});
    // The station's printer becomes the default at the first activation, a second before the
    // job: the reporter is up by then and the page not yet printed.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Conteudo(programa.Pasta() + "impressoras/default") != "Demo_PDF\n" &&
           std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(Conteudo(programa.Pasta() + "impressoras/default"), "Demo_PDF\n");
    ASSERT_FALSE(HaPaginas(paginas));

    emitdav.Sinalizar(SIGSEGV);
    const ResultadoProcesso resultado = emitdav.Aguardar();
    EXPECT_EQ(resultado.status, 1) << resultado.erros;
    EXPECT_NE(resultado.erros.find("EAccessViolation"), std::string::npos) << resultado.erros;

    // A restarted copy would print within a couple of seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_FALSE(HaPaginas(paginas));
}

}  // namespace
}  // namespace emitdav::testes
