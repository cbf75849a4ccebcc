#pragma once

#include <string>

namespace emitdav::driver {

// The printing surface follows the system default printer; with `aplicar`, the installed
// printer named `nome` becomes the user's default.
void DefinirImpressoraPadrao(const std::string& nome, bool aplicar);

// The name of the printer the printing surface currently uses.
std::string ObterImpressoraPadrao();

// Finds the configured printer (CaminhoRequisicao) among the installed ones and makes it the
// default; with none configured it shows its messages and sets the close request.
void EscolherImpressora();

}  // namespace emitdav::driver
