#pragma once

#include <string>
#include <vector>

#include "driver/linhas_relatorio.h"

namespace emitdav::driver {

// Prints one page of the layout model on the current printer: the company logo of `parametros`
// (twice when a second logo position is set) and then every row at its layout position, in the
// order given. Logo failures are silent; rows beyond the page are simply not seen. A failure of the
// page itself abandons the document and is raised.
void DesenharPaginaLayout(const std::string& titulo, const std::vector<LinhaRelatorio>& linhas,
                          const data::TParametrosImpressao& parametros);

}  // namespace emitdav::driver
