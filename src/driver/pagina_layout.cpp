/*
 * Prints one page of layout rows on the shared printing surface. It opens a document, reads the
 * device resolution separately for each axis, and turns layout units into pixels by multiplying in
 * 64 bits before narrowing to int. The logo is drawn first, so the rows are painted over it.
 * Terminar is reached only after every row has been drawn.
 */
#include "driver/pagina_layout.h"

#include "data/parametros_impressao.h"
#include "driver/figura.h"
#include "driver/posicoes.h"
#include "driver/printing_surface.h"

namespace emitdav::driver {
namespace {

void DesenharLogomarca(PrintingSurface& superficie, const data::TParametrosImpressao& p) {
    if (p.Logomarca.empty()) {
        return;
    }
    try {
        const QImage logomarca = CarregarFigura(p.Logomarca);
        superficie.DesenharFigura(p.MargemEsqLogomarca, p.MargemSupLogomarca, logomarca);
        // The second logo reuses the same image and left margin and is drawn only when its top
        // margin is above zero.
        if (p.MargemSupSegundaLogomarca > 0) {
            superficie.DesenharFigura(p.MargemEsqLogomarca, p.MargemSupSegundaLogomarca, logomarca);
        }
    } catch (...) {
        // A missing or unreadable logo must never cost the customer the document.
    }
}

}  // namespace

void DesenharPaginaLayout(const std::string& titulo, const std::vector<LinhaRelatorio>& linhas,
                          const data::TParametrosImpressao& parametros) {
    PrintingSurface& superficie = SuperficieImpressao();
    DocumentoImpressao documento(superficie, titulo);
    const int resolucaoX = superficie.ResolucaoHorizontal();
    // Each axis has its own factor because a printer's two resolutions may differ.
    const std::int64_t unidadeX = PixelsPorUnidadeLayout(resolucaoX);
    const std::int64_t unidadeY = PixelsPorUnidadeLayout(superficie.ResolucaoVertical());
    DesenharLogomarca(superficie, parametros);
    const auto cor = static_cast<std::uint32_t>(parametros.CorFonte);
    for (const LinhaRelatorio& linha : linhas) {
        // Fonts are always sized from the horizontal resolution, whatever the vertical one is.
        superficie.DefinirFonte({linha.Fonte, linha.TamFonte, cor, resolucaoX});
        superficie.DesenharTexto(static_cast<int>(linha.X * unidadeX),
                                 static_cast<int>(linha.Y * unidadeY), linha.Conteudo);
    }
    documento.Terminar();
}

}  // namespace emitdav::driver
