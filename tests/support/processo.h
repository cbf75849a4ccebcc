#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace emitdav::testes {

struct ResultadoProcesso {
    int status = -1;    // exit status, or 128 + signal number
    std::string saida;  // standard output
    std::string erros;  // standard error
};

// A program started by a test and not yet waited for: run with `argumentos` in folder `pasta`,
// with the test's environment changed by `ambiente` (an empty value removes the variable) and
// standard input closed. Killed if it goes away without having been waited for.
class ProcessoFilho {
  public:
    ProcessoFilho(const std::string& programa, const std::vector<std::string>& argumentos,
                  const std::string& pasta, const std::map<std::string, std::string>& ambiente);
    ~ProcessoFilho();
    ProcessoFilho(ProcessoFilho&& outro) noexcept;
    ProcessoFilho(const ProcessoFilho&) = delete;
    ProcessoFilho& operator=(const ProcessoFilho&) = delete;
    ProcessoFilho& operator=(ProcessoFilho&&) = delete;

    pid_t Pid() const { return pid; }
    void Sinalizar(int sinal) const;

    // Reads its output until it ends and waits for it. A program still running after
    // `limiteSegundos` is killed (status 128 + SIGKILL).
    ResultadoProcesso Aguardar(int limiteSegundos = 60);

  private:
    pid_t pid = -1;
    int saida = -1;
    int erros = -1;
};

// Runs `programa` as ProcessoFilho does and waits for it.
ResultadoProcesso Executar(const std::string& programa, const std::vector<std::string>& argumentos,
                           const std::string& pasta,
                           const std::map<std::string, std::string>& ambiente = {},
                           int limiteSegundos = 60);

}  // namespace emitdav::testes
