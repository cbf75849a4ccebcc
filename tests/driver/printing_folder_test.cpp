/*
 * Checks the folder printing surface. Each subfolder of a root folder is a printer, a file named
 * default in the root names the default printer, and an optional dpi file gives a printer's
 * resolution. Each document becomes the next numbered PDF in its printer's folder. A fixture
 * builds the surface over a temporary root; the tests write these files directly, read the PDFs
 * back, make writes fail with a file-size limit, and render a page with pdftoppm.
 */
#include "driver/platform/printing_folder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <QImage>
#include <algorithm>
#include <filesystem>

#include "driver/aplicacao_gui.h"
#include "support/pasta_temporaria.h"
#include "support/pdf_texto.h"
#include "support/processo.h"

namespace emitdav::testes {
namespace {

using driver::ErroImpressora;

// A disk that fills up: files of this process may not grow beyond `bytes` while the object
// lives (writing more fails with EFBIG instead of raising SIGXFSZ).
class LimiteDeArquivo {
  public:
    // Ignoring SIGXFSZ first turns an over-limit write into an EFBIG error instead of a signal.
    // Only the soft limit changes and the hard limit is kept; the destructor restores both.
    explicit LimiteDeArquivo(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &anterior);
        sinalAnterior = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limite{bytes, anterior.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limite);
    }
    ~LimiteDeArquivo() {
        ::setrlimit(RLIMIT_FSIZE, &anterior);
        ::signal(SIGXFSZ, sinalAnterior);
    }

  private:
    rlimit anterior{};
    sighandler_t sinalAnterior;
};

// The names of the entries of `pasta`, hidden ones included.
std::vector<std::string> Conteudo(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
        nomes.push_back(entrada.path().filename());
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

class ImpressorasPasta : public ::testing::Test {
  protected:
    ImpressorasPasta() { GarantirAplicacaoGui(); }

    // A printer folder of its own for `nome`, with `dpi` as its resolution file when not empty.
    void Instalar(const std::string& nome, const std::string& dpi = "") {
        std::filesystem::create_directories(pasta.Caminho() + nome);
        if (!dpi.empty()) {
            pasta.Escrever(nome + "/dpi", dpi);
        }
    }

    // Prints one document with `texto` at device pixel (x, y) in 10-point Liberation Sans.
    void Imprimir(const std::string& texto, int x, int y) {
        superficie->IniciarDocumento("Teste");
        superficie->DefinirFonte({"Liberation Sans", 10, 0, superficie->ResolucaoHorizontal()});
        superficie->DesenharTexto(x, y, texto);
        superficie->TerminarDocumento();
    }

    PastaTemporaria pasta;
    std::unique_ptr<driver::PrintingSurface> superficie =
        driver::CriarImpressorasPasta(pasta.Caminho());
};

TEST_F(ImpressorasPasta, SubfoldersAreThePrintersInNameOrder) {
    Instalar("b");
    Instalar("a");
    Instalar("C");
    Instalar(".oculta");
    pasta.Escrever("arquivo.txt", "");
    pasta.Escrever("Impressora Balc\xC3\xA3o/dpi", "300");

    // Names sort by byte value, so uppercase C comes before lowercase a. The hidden folder and the
    // plain file are left out, while the folder created by writing its dpi file counts.
    EXPECT_EQ(superficie->Impressoras(),
              (std::vector<std::string>{"C", "Impressora Balc\xE3o", "a", "b"}));
    // Index 1 is the second name in the sorted list; index 4 is one past the four printers.
    const driver::NomesImpressora nomes = superficie->Nomes(1);
    EXPECT_EQ(nomes.Dispositivo, "Impressora Balc\xE3o");
    EXPECT_EQ(nomes.Driver, "PDF");
    EXPECT_EQ(nomes.Porta, pasta.Caminho() + "Impressora Balc\xE3o");
    EXPECT_THROW(superficie->Nomes(4), ErroImpressora);
}

TEST_F(ImpressorasPasta, TheDefaultFileNamesTheDefaultPrinterAtEveryUse) {
    Instalar("a");
    Instalar("b");
    superficie->SelecionarPadrao();
    EXPECT_EQ(superficie->IndiceAtual(), -1);
    pasta.Escrever("default", "b\n");
    // The default file is read at each use. A trailing newline is accepted, and a name that is no
    // printer gives -1 rather than an error.
    EXPECT_EQ(superficie->IndiceAtual(), 1);
    pasta.Escrever("default", "removida");
    EXPECT_EQ(superficie->IndiceAtual(), -1);

    superficie->DefinirPadraoUsuario("a");
    EXPECT_EQ(LerTudo(pasta.Caminho() + "default"), "a\n");
    EXPECT_EQ(superficie->IndiceAtual(), 0);
    // An unknown printer throws without touching the default file, so the file still holds the
    // last good name.
    EXPECT_THROW(superficie->DefinirPadraoUsuario("c"), ErroImpressora);
    EXPECT_EQ(LerTudo(pasta.Caminho() + "default"), "a\n");

    superficie->SelecionarImpressora(1);
    EXPECT_EQ(superficie->IndiceAtual(), 1);
    superficie->SelecionarImpressora(2);
    EXPECT_EQ(superficie->IndiceAtual(), -1);
}

TEST_F(ImpressorasPasta, DocumentsNeedADefaultPrinterAndAnOpenDocument) {
    Instalar("a");
    superficie->SelecionarPadrao();
    EXPECT_THROW(superficie->IniciarDocumento("Teste"), ErroImpressora);
    EXPECT_THROW(superficie->TerminarDocumento(), ErroImpressora);
    EXPECT_THROW(superficie->DesenharTexto(0, 0, "x"), ErroImpressora);
    // Without a default printer, every document call throws, and so does asking for the
    // resolution.
    EXPECT_THROW(superficie->ResolucaoHorizontal(), ErroImpressora);

    superficie->DefinirPadraoUsuario("a");
    superficie->IniciarDocumento("Teste");
    // Only one document can be open at a time. The open one is then ended so that the test leaves
    // no document behind.
    EXPECT_THROW(superficie->IniciarDocumento("Teste"), ErroImpressora);
    superficie->TerminarDocumento();
}

TEST_F(ImpressorasPasta, EachDocumentIsTheNextNumberedPdfOfItsPrinter) {
    Instalar("a");
    Instalar("b");
    // Numbering continues after the highest numbered name in the folder. Folder b holds 0009.pdf,
    // so its next document is 0010, and anotacao.pdf does not count. Folder a starts empty, so its
    // documents are 0001 and 0002.
    pasta.Escrever("b/0009.pdf", "");
    pasta.Escrever("b/anotacao.pdf", "");
    superficie->DefinirPadraoUsuario("a");
    Imprimir("um", 0, 0);
    Imprimir("dois", 0, 0);
    superficie->DefinirPadraoUsuario("b");
    Imprimir("tres", 0, 0);

    EXPECT_EQ(LerPaginaPdf(pasta.Caminho() + "a/0001.pdf").palavras.at(0).texto, "um");
    EXPECT_EQ(LerPaginaPdf(pasta.Caminho() + "a/0002.pdf").palavras.at(0).texto, "dois");
    EXPECT_EQ(LerPaginaPdf(pasta.Caminho() + "b/0010.pdf").palavras.at(0).texto, "tres");
}

// libcups and the libraries it brings are for CUPS only: a run on folder printers prints its page,
// and its end on a signal cancels whatever job is on its way, without ever loading them.
TEST_F(ImpressorasPasta, PrintingOnFolderPrintersNeverLoadsThePrintSystemLibrary) {
    Instalar("a");
    ::setenv("EMITDAV_PRINTERS", pasta.Caminho().c_str(), 1);
    // The fixture's surface is dropped. The surface the run picks for itself is given the folder
    // through EMITDAV_PRINTERS.
    superficie.reset();
    driver::PrintingSurface& daExecucao = driver::SuperficieImpressao();
    daExecucao.DefinirPadraoUsuario("a");
    daExecucao.IniciarDocumento("Teste");
    daExecucao.TerminarDocumento();
    driver::CancelarEntregaEmCurso();

    EXPECT_TRUE(std::filesystem::exists(pasta.Caminho() + "a/0001.pdf"));
    // RTLD_NOLOAD only reports a library already in the process, so a null result means nothing
    // here loaded libcups.
    EXPECT_EQ(::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

struct CasoPosicao {
    const char* dpi;  // content of the printer's dpi file; "" for none
    int resolucaoX, resolucaoY;
    int x, y;                   // device pixels
    double esquerdaPt, topoPt;  // where the text lands on the page
};

// With no dpi file the resolution is 600 by 600, so pixel (600, 300) lands at 600/600 inch = 72 pt
// across and 300/600 inch = 36 pt down. At 300 dpi the same pixel is 2 by 1 inches, or 144 by 72
// pt. With 600x300 each axis uses its own value, giving 72 by 72 pt.
const CasoPosicao kCasosPosicao[] = {
    {"", 600, 600, 600, 300, 72, 36},
    {"300\n", 300, 300, 600, 300, 144, 72},
    {"600x300", 600, 300, 600, 300, 72, 72},
};

TEST_F(ImpressorasPasta, TextLandsAtItsDevicePixelOnAnA4Page) {
    Instalar("a");
    superficie->DefinirPadraoUsuario("a");
    int numero = 0;
    for (const CasoPosicao& caso : kCasosPosicao) {
        SCOPED_TRACE(caso.dpi);
        std::filesystem::remove(pasta.Caminho() + "a/dpi");
        if (*caso.dpi) {
            pasta.Escrever("a/dpi", caso.dpi);
        }
        superficie->IniciarDocumento("Posicao");
        EXPECT_EQ(superficie->ResolucaoHorizontal(), caso.resolucaoX);
        EXPECT_EQ(superficie->ResolucaoVertical(), caso.resolucaoY);
        superficie->DefinirFonte({"Liberation Sans", 12, 0, caso.resolucaoX});
        superficie->DesenharTexto(caso.x, caso.y, "Marca\xE7\xE3o");
        superficie->TerminarDocumento();

        char nome[16];
        // Each case prints one more document into the same folder, so case n reads file n, written
        // with four digits as the surface numbers them.
        std::snprintf(nome, sizeof nome, "a/%04d.pdf", ++numero);
        const PaginaPdf pagina = LerPaginaPdf(pasta.Caminho() + nome);
        EXPECT_NEAR(pagina.largura, 595.3, 0.5);
        EXPECT_NEAR(pagina.altura, 841.9, 0.5);
        ASSERT_EQ(pagina.palavras.size(), 1u);
        EXPECT_EQ(pagina.palavras[0].texto, "Marcação");
        EXPECT_NEAR(pagina.palavras[0].xMin, caso.esquerdaPt, 1.0);
        EXPECT_NEAR(pagina.palavras[0].yMin, caso.topoPt, 1.0);
    }
}

TEST_F(ImpressorasPasta, AnInvalidResolutionFileFailsTheDocument) {
    // A dpi file that is not a resolution fails when the document begins, not when the printer is
    // installed or chosen.
    Instalar("a", "muito");
    superficie->DefinirPadraoUsuario("a");
    EXPECT_THROW(superficie->IniciarDocumento("Teste"), ErroImpressora);
}

// The text's background is opaque white: blanks printed over a black picture clear it.
TEST_F(ImpressorasPasta, TextIsDrawnOnAnOpaqueWhiteBackgroundOverPictures) {
    Instalar("a", "100");
    superficie->DefinirPadraoUsuario("a");
    QImage preto(400, 400, QImage::Format_RGB32);
    preto.fill(Qt::black);
    superficie->IniciarDocumento("Fundo");
    superficie->DesenharFigura(100, 100, preto);
    superficie->DefinirFonte({"Liberation Sans", 36, 0xFFFFFF, 100});
    superficie->DesenharTexto(200, 200, "          ");
    superficie->TerminarDocumento();

    // The page is rendered at the printer's 100 dpi, so one page pixel is one device pixel and
    // page coordinates equal drawing coordinates.
    const ResultadoProcesso resultado =
        Executar("/usr/bin/pdftoppm",
                 {"-r", "100", "-gray", pasta.Caminho() + "a/0001.pdf", pasta.Caminho() + "pagina"},
                 pasta.Caminho());
    ASSERT_EQ(resultado.status, 0) << resultado.erros;
    const QImage pagina(QString::fromStdString(pasta.Caminho() + "pagina-1.pgm"));
    ASSERT_FALSE(pagina.isNull());
    EXPECT_EQ(qGray(pagina.pixel(50, 50)), 255);  // paper
    // Drawn at (100, 100) in its own 400 pixels, the picture covers 100 to 499 on each axis.
    EXPECT_EQ(qGray(pagina.pixel(150, 150)), 0);  // picture, drawn at its own size
    EXPECT_EQ(qGray(pagina.pixel(490, 490)), 0);
    EXPECT_EQ(qGray(pagina.pixel(510, 510)), 255);  // past the picture's 400 pixels
    // The blanks are drawn at (200, 200) in a 36-point font, so their box covers (220, 215). White
    // there over the black picture means the whole box is painted, not just glyphs.
    EXPECT_EQ(qGray(pagina.pixel(220, 215)), 255);  // inside the blanks' box
}

TEST_F(ImpressorasPasta, APageThatCannotBeWrittenWholeLeavesNothingAndSaysWhy) {
    Instalar("a");
    pasta.Escrever("default", "a");
    try {
        // 1024 bytes is the soft limit for every file this process writes while the object lives,
        // so the PDF cannot be finished.
        const LimiteDeArquivo discoCheio(1024);  // far less than a page
        Imprimir("Texto", 100, 100);
        ADD_FAILURE() << "the page was printed";
    } catch (const ErroImpressora& erro) {
        EXPECT_EQ(std::string(erro.what()),
                  "Cannot write in '" + pasta.Caminho() + "a': File too large");
    }
    // A failed page leaves no partial or temporary file and does not use up its number.
    EXPECT_EQ(Conteudo(pasta.Caminho() + "a"), std::vector<std::string>{});
    // Once there is room again, the next page takes the first number.
    Imprimir("Texto", 100, 100);
    EXPECT_EQ(Conteudo(pasta.Caminho() + "a"), std::vector<std::string>{"0001.pdf"});
}

TEST_F(ImpressorasPasta, ADefaultThatCannotBeWrittenKeepsTheOldOneAndSaysWhy) {
    Instalar("a");
    Instalar("b");
    pasta.Escrever("default", "a\n");
    try {
        // A limit of zero makes any write fail, so the new default file cannot be written.
        const LimiteDeArquivo discoCheio(0);
        superficie->DefinirPadraoUsuario("b");
        ADD_FAILURE() << "the default was written";
    } catch (const ErroImpressora& erro) {
        EXPECT_EQ(std::string(erro.what()),
                  "Cannot write in '" + pasta.Caminho() + "': File too large");
    }
    EXPECT_EQ(LerTudo(pasta.Caminho() + "default"), "a\n");
    // The root keeps only the two printers and the old default file, so no half-written file is
    // left beside it.
    EXPECT_EQ(Conteudo(pasta.Caminho()), (std::vector<std::string>{"a", "b", "default"}));
}

}  // namespace
}  // namespace emitdav::testes
