#pragma once

#include <map>
#include <string>
#include <vector>

namespace emitdav::testes {

struct ResultadoProcesso {
    int status = -1;    // exit status, or 128 + signal number
    std::string saida;  // standard output
    std::string erros;  // standard error
};

// Runs `programa` with `argumentos` in folder `pasta`, with the test's environment changed by
// `ambiente` (an empty value removes the variable), standard input closed, and waits for it.
// A program still running after `limiteSegundos` is killed (status 128 + SIGKILL).
ResultadoProcesso Executar(const std::string& programa, const std::vector<std::string>& argumentos,
                           const std::string& pasta,
                           const std::map<std::string, std::string>& ambiente = {},
                           int limiteSegundos = 60);

}  // namespace emitdav::testes
