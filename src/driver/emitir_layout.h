#pragma once

#include <string>

#include "data/data_module.h"
#include "data/parametros_impressao.h"

namespace emitdav::driver {

// Prints the RELATORIO rows of report `relatorio`, in CAMPO order, with the company logo on one
// page of the current printer. Database errors are raised before the document is begun.
void EmitirLayout(data::TDM& dm, const std::string& relatorio,
                  const data::TParametrosImpressao& parametros);

}  // namespace emitdav::driver
