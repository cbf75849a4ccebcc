#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QImage;

namespace emitdav::driver {

// A printing operation that failed: no printer to print on, a document that cannot be begun or
// delivered, a picture that cannot be loaded, a default-printer entry the platform cannot take.
class ErroImpressora : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Device, driver and port names of an installed printer: the three parts of the user's
// default-printer entry. Driver and port may be empty.
struct NomesImpressora {
    std::string Dispositivo;
    std::string Driver;
    std::string Porta;
};

// The canvas font: name, size in points, colour (0x00BBGGRR, 0 is black) and the pixels per inch
// that turn points into device pixels. The style is always normal.
struct FonteImpressao {
    std::string Nome;
    int Tamanho = 8;
    std::uint32_t Cor = 0;
    int PixelsPorPolegada = 96;
};

// The printing operations the driver relies on, and nothing else: the installed printers, the
// current printer, the user's default printer, and one-page documents of positioned text and
// pictures. Printer names and texts are the driver's Windows-1252 bytes. Every operation runs on
// the main thread; errors are ErroImpressora unless stated otherwise.
class PrintingSurface {
  public:
    virtual ~PrintingSurface() = default;

    // The installed printers in the platform's order, indexed from 0. A print system that cannot
    // be reached has none.
    virtual std::vector<std::string> Impressoras() = 0;

    // The current printer becomes the system default printer, looked up again at every later use:
    // a default changed afterwards is the one the next document goes to. Never fails; without a
    // default printer IndiceAtual is below 0 and beginning a document fails.
    virtual void SelecionarPadrao() = 0;

    // The current printer becomes the installed printer at `indice`; an index outside the list
    // leaves no current printer.
    virtual void SelecionarImpressora(int indice) = 0;

    // Index of the current printer in Impressoras(); below 0 when there is none.
    virtual int IndiceAtual() = 0;

    // The device, driver and port names of the installed printer at `indice`, looked up without
    // touching the current printer. Throws when the index is outside the list.
    virtual NomesImpressora Nomes(int indice) = 0;

    // Makes the installed printer whose device name is `dispositivo` the user's default printer.
    virtual void DefinirPadraoUsuario(const std::string& dispositivo) = 0;

    // Begins the one-page document `titulo` on the current printer. Throws when there is no
    // current printer or a document is already open.
    virtual void IniciarDocumento(const std::string& titulo) = 0;

    // Ends the open document and hands it to the printer.
    virtual void TerminarDocumento() = 0;

    // Drops the open document, if any: nothing of it reaches the printer. Never fails.
    virtual void AbandonarDocumento() = 0;

    // Resolution of the open document's device in dots per inch.
    virtual int ResolucaoHorizontal() = 0;
    virtual int ResolucaoVertical() = 0;

    // The font of the texts drawn from now on in the open document.
    virtual void DefinirFonte(const FonteImpressao& fonte) = 0;

    // Draws `texto` with its top-left corner at device pixel (x, y), on an opaque white
    // background.
    virtual void DesenharTexto(int x, int y, const std::string& texto) = 0;

    // Draws `figura` at its own pixel size with its top-left corner at device pixel (x, y).
    virtual void DesenharFigura(int x, int y, const QImage& figura) = 0;
};

// The printing surface of the run, chosen on first use: folder printers when EMITDAV_PRINTERS
// names a folder, the CUPS print system otherwise.
PrintingSurface& SuperficieImpressao();

// A document begun on the surface of the run, abandoned when it goes away without having been
// ended: a job that fails halfway sends no half-drawn page to the printer.
class DocumentoImpressao {
  public:
    DocumentoImpressao(PrintingSurface& superficie, const std::string& titulo);
    ~DocumentoImpressao();
    DocumentoImpressao(const DocumentoImpressao&) = delete;
    DocumentoImpressao& operator=(const DocumentoImpressao&) = delete;

    // Ends the document and hands it to the printer.
    void Terminar();

  private:
    PrintingSurface& superficie;
    bool aberto = true;
};

// Cancels the print job whose document is on its way to the print system, if any, so that
// nothing of it is printed and nothing of it stays behind. Safe on any thread while the main
// thread is delivering the document: for a run ended early. Never fails.
void CancelarEntregaEmCurso() noexcept;

// Installs the surface of the run (not owned), in place of the one SuperficieImpressao would
// choose; nullptr goes back to that choice. For tests.
void DefinirSuperficieImpressao(PrintingSurface* superficie);

}  // namespace emitdav::driver
