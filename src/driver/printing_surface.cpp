#include "driver/printing_surface.h"

#include <cstdlib>

#include "driver/platform/printing_cups.h"
#include "driver/platform/printing_folder.h"

namespace emitdav::driver {
namespace {

PrintingSurface* instalada = nullptr;

// The backend is chosen once per run: the printers must not change under the run's feet.
PrintingSurface& SuperficieDaExecucao() {
    static const std::unique_ptr<PrintingSurface> superficie = [] {
        const char* pasta = std::getenv("EMITDAV_PRINTERS");
        return pasta && *pasta ? CriarImpressorasPasta(pasta) : CriarImpressorasCups();
    }();
    return *superficie;
}

}  // namespace

PrintingSurface& SuperficieImpressao() {
    return instalada ? *instalada : SuperficieDaExecucao();
}

void CancelarEntregaEmCurso() noexcept {
    // Folder printers need nothing: their page has no name until it is whole.
    CancelarTrabalhoCupsEmEnvio();
}

void DefinirSuperficieImpressao(PrintingSurface* superficie) {
    instalada = superficie;
}

DocumentoImpressao::DocumentoImpressao(PrintingSurface& superficie, const std::string& titulo)
    : superficie(superficie) {
    superficie.IniciarDocumento(titulo);
}

DocumentoImpressao::~DocumentoImpressao() {
    if (aberto) {
        superficie.AbandonarDocumento();
    }
}

void DocumentoImpressao::Terminar() {
    aberto = false;
    superficie.TerminarDocumento();
}

}  // namespace emitdav::driver
