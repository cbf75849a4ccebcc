#pragma once

#include <string>

#include "driver/execucao.h"
#include "driver/printing_surface.h"
#include "driver/registro_padrao.h"

namespace emitdav::driver {

// The printing surface follows the system default printer; with `aplicar`, every installed
// printer named exactly `nome` becomes the user's default in turn (the last one stays). Throws
// what the surface throws, and ErroImpressora for an entry EntradaImpressoraPadrao refuses.
void DefinirImpressoraPadrao(const std::string& nome, bool aplicar);

// The user's default printer, kept for the span of a run and put back at its end. Built when the
// run is about to choose its printer, it saves the default (the one the first of several runs of
// the user found, see RegistroPadrao); destroyed, also by an exception, it puts that one back as
// the user's default when no other run of the user still holds it. A run ended by a signal puts
// it back through RestaurarImpressoraPadraoAoEncerrar. One at a time per process.
class GuardaImpressoraPadrao {
  public:
    explicit GuardaImpressoraPadrao(RegistroPadrao registro = RegistroPadrao());
    ~GuardaImpressoraPadrao();
    GuardaImpressoraPadrao(const GuardaImpressoraPadrao&) = delete;
    GuardaImpressoraPadrao& operator=(const GuardaImpressoraPadrao&) = delete;

    // The default printer at the start, put back at the end; "Nenhuma impressora Padrão foi
    // detectada" when there was none, and then nothing is written at the end.
    const std::string& ImpressoraPadraoAnterior() const { return anterior; }

  private:
    friend void RestaurarImpressoraPadraoAoEncerrar() noexcept;
    void Restaurar() noexcept;

    RegistroPadrao registro;
    std::string anterior;
    bool restaurada = false;
};

// For a run ended by a signal, on the thread that ends it while the main thread may still run:
// puts the saved default printer back as GuardaImpressoraPadrao's end would, and keeps the main
// thread from changing the default again. Never fails.
void RestaurarImpressoraPadraoAoEncerrar() noexcept;

// The name of the printer the printing surface currently uses, or "Nenhuma impressora Padrão foi
// detectada" when it has none.
std::string ObterImpressoraPadrao();

// Finds the run's configured printer (CaminhoRequisicao) among the installed ones, exactly or
// else by containment, and makes it the default; with none configured it shows its messages and
// sets the close request; with one that is not installed it says so and the run goes on.
void EscolherImpressora(Execucao& execucao);

// The user's default-printer entry: device, driver and port joined by commas. Throws
// ErroImpressora when it is longer than the 254 characters a printer entry may hold.
std::string EntradaImpressoraPadrao(const NomesImpressora& nomes);

}  // namespace emitdav::driver
