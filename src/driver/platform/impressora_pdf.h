#pragma once

#include <memory>
#include <string>

#include "driver/printing_surface.h"

class QByteArray;

namespace emitdav::driver {

// The printer a document goes to, as the document needs it: its installed name, its resolution
// in dots per inch and its page size.
struct DispositivoPdf {
    std::string Impressora;
    int ResolucaoX = 300;
    int ResolucaoY = 300;
    double LarguraMm = 210;  // A4 unless the printer says otherwise
    double AlturaMm = 297;
};

// The document half of the printing surface, shared by every backend: the page is drawn with Qt
// on a PDF of the printer's page size whose device pixels are the printer's dots, and the
// finished PDF is handed to the backend, which delivers it as one job. A printer whose two
// resolutions differ gets pixels that are not square, as on the device itself.
class ImpressoraPdf : public PrintingSurface {
  public:
    ImpressoraPdf();
    ~ImpressoraPdf() override;

    void IniciarDocumento(const std::string& titulo) final;
    void TerminarDocumento() final;
    void AbandonarDocumento() final;
    int ResolucaoHorizontal() final;
    int ResolucaoVertical() final;
    void DefinirFonte(const FonteImpressao& fonte) final;
    void DesenharTexto(int x, int y, const std::string& texto) final;
    void DesenharFigura(int x, int y, const QImage& figura) final;

  protected:
    // The current printer as it stands now; throws ErroImpressora when there is none.
    virtual DispositivoPdf DispositivoAtual() = 0;

    // Delivers the finished document `pdf`, titled `titulo`, to `dispositivo` as one job.
    virtual void Entregar(const DispositivoPdf& dispositivo, const std::string& titulo,
                          const QByteArray& pdf) = 0;

  private:
    struct Documento;
    Documento& Aberto();

    std::unique_ptr<Documento> documento;
};

}  // namespace emitdav::driver
