/*
 * Holds the command line without the program's name and the executable's folder.
 */
#include "data/estado_programa.h"

#include <unistd.h>

#include <climits>

#include "data/texto.h"

namespace emitdav::data {

std::string PastaDoExecutavel() {
    char caminho[PATH_MAX];
    // readlink does not terminate the text, so the returned length is used. Failure gives "./".
    const ssize_t tamanho = ::readlink("/proc/self/exe", caminho, sizeof caminho - 1);
    if (tamanho <= 0) {
        return "./";
    }
    std::string executavel(caminho, static_cast<std::size_t>(tamanho));
    // Keeps the trailing slash: "/opt/x/emitdav" gives "/opt/x/". A path without any slash gives
    // empty text.
    return executavel.substr(0, executavel.rfind('/') + 1);
}

TEstadoPrograma::TEstadoPrograma(int argc, const char* const* argv)
    : PastaPrograma(PastaDoExecutavel()), parametros(argv + (argc > 0 ? 1 : 0), argv + argc) {}

int TEstadoPrograma::ParamCount() const {
    return static_cast<int>(parametros.size());
}

std::string TEstadoPrograma::ParamStr(int indice) const {
    // Index 0, negatives and indices past the end give empty text.
    return indice >= 1 && indice <= ParamCount() ? parametros[indice - 1] : std::string();
}

bool TEstadoPrograma::ParametroGerenciador() const {
    return MaiusculasAZ(ParamStr(5)) == "GERENCIMPRESSAO";
}

}  // namespace emitdav::data
