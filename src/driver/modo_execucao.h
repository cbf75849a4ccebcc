#pragma once

#include <cstdint>
#include <string_view>

#include "driver/execucao.h"

namespace emitdav::driver {

// How the first command-line parameter selects the document; each compares the upper-cased
// parameter (letters a to z only).
bool ParametroModoOM(std::string_view primeiro);   // begins with "OM"
bool ParametroModoCQ(std::string_view primeiro);   // begins with "CQ"
bool ParametroManual(std::string_view primeiro);   // equals "MANUAL"
bool ParametroRevenda(std::string_view primeiro);  // last 12 characters "PEDITENS.TXT"
std::int32_t ParametroNumeroFormula(std::string_view primeiro);  // the integer, or -1

// Sets the run's modes from its command line, once the data module has started: print-manager
// mode; OM and CQ, which print on the station's OM printer; MANUAL; the formula (-1 without
// parameters or for a first parameter that is not a number); a resale order file, which makes the
// DAV type "REVENDA".
void DefinirModoExecucao(Execucao& execucao);

}  // namespace emitdav::driver
