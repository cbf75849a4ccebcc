/*
 * Defines the driver's run-wide globals with their starting values: no mode set, formula 0,
 * nothing pending or done.
 */
#include "driver/estado_driver.h"

namespace emitdav::driver {

bool ModoGerenciador = false;
bool ModoOM = false;
bool ModoCQ = false;
std::int32_t NumeroFormula = 0;
std::string ImpressoraPadraoAnterior;
bool TrabalhoPendente = false;
bool ExecucaoSemTela = false;
bool ExecucaoConcluida = false;

}  // namespace emitdav::driver
