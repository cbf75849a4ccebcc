#pragma once

#include <cstdint>
#include <string_view>

namespace emitdav::driver {

// How the first command-line parameter selects the document; each compares the upper-cased
// parameter (letters a to z only).
bool ParametroModoOM(std::string_view primeiro);   // begins with "OM"
bool ParametroModoCQ(std::string_view primeiro);   // begins with "CQ"
bool ParametroManual(std::string_view primeiro);   // equals "MANUAL"
bool ParametroRevenda(std::string_view primeiro);  // last 12 characters "PEDITENS.TXT"
std::int32_t ParametroNumeroFormula(std::string_view primeiro);  // the integer, or -1

}  // namespace emitdav::driver
