#pragma once

#include <string>

#include "driver/printing_surface.h"

namespace emitdav::driver {

// The printing surface follows the system default printer; with `aplicar`, every installed
// printer named exactly `nome` becomes the user's default in turn (the last one stays). Throws
// what the surface throws, and ErroImpressora for an entry EntradaImpressoraPadrao refuses.
void DefinirImpressoraPadrao(const std::string& nome, bool aplicar);

// Keeps the current default printer in ImpressoraPadraoAnterior, to be put back at the end.
void GuardarImpressoraPadraoAnterior();

// For a run ended by a signal, on the thread that ends it while the main thread may still run:
// puts ImpressoraPadraoAnterior back as the user's default when this run changed it, and keeps
// the main thread from changing it again. Never fails.
void RestaurarImpressoraPadraoAoEncerrar() noexcept;

// The name of the printer the printing surface currently uses, or "Nenhuma impressora Padrão foi
// detectada" when it has none.
std::string ObterImpressoraPadrao();

// Finds the configured printer (CaminhoRequisicao) among the installed ones, exactly or else by
// containment, and makes it the default; with none configured it shows its messages and sets the
// close request; with one that is not installed it says so and the run goes on.
void EscolherImpressora();

// The user's default-printer entry: device, driver and port joined by commas. Throws
// ErroImpressora when it is longer than the 254 characters a printer entry may hold.
std::string EntradaImpressoraPadrao(const NomesImpressora& nomes);

}  // namespace emitdav::driver
