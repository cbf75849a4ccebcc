/*
 * Builds the I/O error's message from the path and the system's wording for the error code.
 */
#include "data/erros.h"

#include <cstring>

#include "data/windows1252.h"

namespace emitdav::data {

// A code of zero is reported as EIO.
ErroEntradaSaida::ErroEntradaSaida(const std::string& caminho, int codigoErro)
    : std::runtime_error("I/O error reading '" + Cp1252ParaMensagem(caminho) +
                         "': " + std::strerror(codigoErro != 0 ? codigoErro : EIO)) {}

}  // namespace emitdav::data
