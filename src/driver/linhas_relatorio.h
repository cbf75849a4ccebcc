#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/estado_programa.h"
#include "data/parametros_impressao.h"

namespace emitdav::driver {

// One RELATORIO row of the layout model: a printed text with its position (layout units),
// font and size.
struct LinhaRelatorio {
    std::string Campo;
    std::string Conteudo;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::string Fonte;
    std::int32_t TamFonte = 0;

    bool operator==(const LinhaRelatorio&) const = default;
};

// The order file of the run, in the station's work folder: "Peditens.txt" for a resale order,
// "Pedido.txt" for the whole order (formula -1), else "Pedido" + N + ".txt".
std::string NomeArquivoPedido(const std::string& tipoDAV, std::int32_t numeroFormula);

// The station's work folder: PastaPrograma + "Interfac" + the station code, ending in "/".
std::string PastaTrabalho(const data::TEstadoPrograma& estado);

// A fiscal printer is in use: ECFUtilizado names one, exactly as written.
bool ImpressoraFiscalEmUso(const std::string& ecfUtilizado);

// The rows of copy `copia` of an order whose file holds `linhas`: the fiscal header (when a
// fiscal printer is in use) and every non-empty body line, keyed and placed for that copy.
std::vector<LinhaRelatorio> LinhasDaCopia(const std::vector<std::string>& linhas,
                                          const data::TParametrosImpressao& parametros,
                                          std::int32_t copia);

}  // namespace emitdav::driver
