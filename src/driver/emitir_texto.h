#pragma once

#include "driver/execucao.h"

namespace emitdav::driver {

// The text model: prints a text file line by line, exactly as written, in one font at a fixed
// left margin, QdeCopias times one below the other on one page (once for OM and analysis
// reports). In print-manager mode the printed file is then deleted.
// A file that cannot be read throws ErroEntradaSaida; the begun document is then abandoned.
void EmitirTexto(Execucao& execucao);

}  // namespace emitdav::driver
