#pragma once

#include <optional>

#include "data/data_module.h"
#include "driver/execucao.h"
#include "driver/impressora_padrao.h"

namespace emitdav::driver {

// The print job of a run, which the main window starts: the printer is chosen when the window is
// activated, the document printed a second later. The user's default printer, changed for the
// job, is put back when the job object ends (main's scope, an exception that leaves it) or when a
// signal ends the run.
class TrabalhoImpressao {
  public:
    // `registro`: where the default printer is shared with the user's other runs.
    TrabalhoImpressao(Execucao& execucao, data::TDM& dm,
                      RegistroPadrao registro = RegistroPadrao());

    // Keeps the user's default printer (the first time only: a later activation finds the
    // station's printer there already) and makes the station's printer the default. False when
    // the run is to end without a job (the close request).
    bool EscolherImpressora();

    // The job: the text model, or the import and page of the layout model. Errors leave it; at
    // its end the run is marked as done.
    void ExecutarTrabalho();

  private:
    Execucao& execucao;
    data::TDM& dm;
    RegistroPadrao registro;
    std::optional<GuardaImpressoraPadrao> impressoraPadrao;
};

}  // namespace emitdav::driver
