#pragma once

#include <cstdint>
#include <string>

namespace emitdav::driver {

// The driver's state for the run, touched only on the main thread.
extern bool ModoGerenciador;        // print-manager mode: fifth parameter "GERENCIMPRESSAO"
extern bool ModoOM;                 // first parameter begins with "OM"
extern bool ModoCQ;                 // first parameter begins with "CQ"
extern std::int32_t NumeroFormula;  // formula to print; -1 is the whole order
extern std::string ImpressoraPadraoAnterior;  // default printer at activation, restored at close
extern bool TrabalhoPendente;                 // the print job has not been started yet

// Headless: no display. Messages go to standard error, the manual to standard output, and a
// failed job closes the window instead of leaving it open with nobody to close it.
extern bool ExecucaoSemTela;

// The run did what it was asked: the job ran to its end, or the manual was shown.
extern bool ExecucaoConcluida;

}  // namespace emitdav::driver
