#pragma once

#include <functional>
#include <string>

namespace emitdav::driver {

// Runs of one user share one default printer (the stations of a terminal server): run A saves
// P0 and makes PA the default, run B then saves PA and makes PB the default; A puts P0 back, B
// puts PA back, and the user is left with PA. So the runs that hold the default at the same time
// share one record of it, in the user's runtime folder: the first run in records the default it
// found, later ones take that one instead of the printer an earlier run has set, and only the
// last one out puts it back. A run that died without leaving (SIGKILL) is dropped from the
// record by the next run that looks at it. Each step holds the record's lock only for a moment;
// should another run keep it longer than a few seconds (a print server that hangs while it puts
// a printer back), the run goes on alone, as if nobody else were printing.
class RegistroPadrao {
  public:
    // The record in `pasta` (empty: the user's runtime folder, $XDG_RUNTIME_DIR, else $HOME/.cups,
    // else no record is shared).
    explicit RegistroPadrao(std::string pasta = {});

    // Enters this run: returns the default printer to put back at the end, the one the first
    // run still holding the default recorded, or `lerAtual()` when this run is the first.
    std::string Entrar(const std::function<std::string()>& lerAtual);

    // Leaves; when no other run holds the default any more, `restaurar` puts back `anterior`
    // (what Entrar returned) while the record is still locked, so that no run enters meanwhile.
    // Safe to call from the thread that ends a run on a signal.
    void Sair(const std::string& anterior,
              const std::function<void(const std::string&)>& restaurar);

    // The record's file; empty when none is shared.
    const std::string& Arquivo() const { return arquivo; }

  private:
    std::string arquivo;
    bool registrado = false;
};

}  // namespace emitdav::driver
