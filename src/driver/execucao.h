#pragma once

#include <cstdint>

#include "data/estado_programa.h"

namespace emitdav::driver {

// The print run as one value: what start-up learned (command line, TORVANEX.INI, station
// binding) and what the command line asks of the driver. main builds it and hands it along the
// job; it is touched only on the main thread.
struct Execucao : data::TEstadoPrograma {
    using data::TEstadoPrograma::TEstadoPrograma;

    // Headless: no display. Messages go to standard error, the manual to standard output, and a
    // failed job closes the window instead of leaving it open with nobody to close it.
    bool ExecucaoSemTela = false;

    bool ModoGerenciador = false;    // print-manager mode: fifth parameter "GERENCIMPRESSAO"
    bool ModoOM = false;             // first parameter begins with "OM"
    bool ModoCQ = false;             // first parameter begins with "CQ"
    bool ModoManual = false;         // first parameter is "MANUAL": the manual is shown
    std::int32_t NumeroFormula = 0;  // formula to print; -1 is the whole order

    // The run did what it was asked: the job ran to its end, or the manual was shown.
    bool ExecucaoConcluida = false;
};

}  // namespace emitdav::driver
