/*
 * End-to-end runs with folder printers, where impressoras/default holds the default printer's name
 * and each printer folder receives pages as files. One test records every content the default file
 * takes during a run; the other mounts a tiny tmpfs over the station's printer folder to check
 * that a failed write leaves nothing partial and the old default returns. TmpfsPequeno ties the
 * mount's lifetime to its object.
 */
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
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

    // Started before the run so every content the default file takes is recorded, the first being
    // its state before the run.
    ObservadorArquivo padrao(programa.Pasta() + "impressoras/default");
    const std::string arquivo = programa.Escrever("fila/dav.txt", "DAV de teste\n");
    const ResultadoProcesso resultado =
        programa.Executar({"3", arquivo, "usuario", "demo", "GERENCIMPRESSAO"});

    // The station's printer, given as "demo" on the command line, is set as the default and then
    // the earlier default is written back.
    EXPECT_EQ(padrao.Parar(),
              (std::vector<std::string>{"Escritorio\n", "Demo_PDF\n", "Escritorio\n"}));
    EXPECT_EQ(resultado.erros, "");
    EXPECT_EQ(resultado.status, 0);
}

// A tiny file system of its own on a folder, a disk that is nearly full; unmounted when the
// object goes, whatever the test did.
class TmpfsPequeno {
  public:
    explicit TmpfsPequeno(const std::string& pasta) : pasta(pasta) {
        std::filesystem::create_directories(pasta);
        // Mounting needs privileges; an 8 KiB size keeps the room below what one page needs.
        montado = ::mount("tmpfs", pasta.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8k") == 0;
        // errno is kept at once so Erro can report the mount failure later.
        erro = montado ? 0 : errno;
    }
    ~TmpfsPequeno() {
        if (montado) {
            ::umount2(pasta.c_str(), MNT_DETACH);
        }
    }
    // Copying is deleted so the folder is unmounted only once.
    TmpfsPequeno(const TmpfsPequeno&) = delete;
    TmpfsPequeno& operator=(const TmpfsPequeno&) = delete;

    bool Montado() const { return montado; }
    std::string Erro() const { return std::strerror(erro); }

  private:
    std::string pasta;
    bool montado = false;
    int erro = 0;
};

TEST(ImpressoraPasta, APrinterFolderWithoutRoomLeavesNoPartialPageAndSaysWhy) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", IniModeloTexto());
    programa.Escrever("impressoras/Escritorio/dpi", "300");
    programa.Escrever("impressoras/default", "Escritorio\n");
    // Mounted before the dpi file is written, so that file lands inside the small file system.
    const TmpfsPequeno disco(programa.Pasta() + "impressoras/Demo_PDF");
    if (!disco.Montado()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disco.Erro() << ")";
    }
    programa.Escrever("impressoras/Demo_PDF/dpi", "600");  // half of the room; a page needs more

    const std::string arquivo = programa.Escrever("fila/dav.txt", "DAV de teste\n");
    const ResultadoProcesso resultado =
        programa.Executar({"3", arquivo, "usuario", "demo", "GERENCIMPRESSAO"});

    EXPECT_EQ(resultado.status, 1);
    EXPECT_NE(resultado.erros.find("Cannot write in '" + programa.Pasta() +
                                   "impressoras/Demo_PDF': No space left on device"),
              std::string::npos)
        << resultado.erros;
    // Only the dpi file may remain: a failed write must not leave part of a PDF.
    for (const auto& entrada :
         std::filesystem::directory_iterator(programa.Pasta() + "impressoras/Demo_PDF")) {
        EXPECT_EQ(entrada.path().filename(), "dpi") << "a partial page was left";
    }
    // Even a run that fails writing its page puts the earlier default back.
    EXPECT_EQ(LerTudo(programa.Pasta() + "impressoras/default"), "Escritorio\n");
}

}  // namespace
}  // namespace emitdav::testes
