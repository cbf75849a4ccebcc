#include "support/processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace emitdav::testes {
namespace {

std::vector<std::string> AmbienteAlterado(const std::map<std::string, std::string>& mudancas) {
    std::vector<std::string> resultado;
    for (char** variavel = environ; *variavel; ++variavel) {
        const std::string entrada = *variavel;
        if (!mudancas.contains(entrada.substr(0, entrada.find('=')))) {
            resultado.push_back(entrada);
        }
    }
    for (const auto& [nome, valor] : mudancas) {
        if (!valor.empty()) {
            resultado.push_back(nome + "=" + valor);
        }
    }
    return resultado;
}

}  // namespace

ResultadoProcesso Executar(const std::string& programa, const std::vector<std::string>& argumentos,
                           const std::string& pasta,
                           const std::map<std::string, std::string>& ambiente, int limiteSegundos) {
    int saida[2];
    int erros[2];
    if (::pipe2(saida, O_CLOEXEC) != 0 || ::pipe2(erros, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> textos = AmbienteAlterado(ambiente);
    std::vector<char*> envp;
    for (std::string& texto : textos) {
        envp.push_back(texto.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> copia = argumentos;
    copia.insert(copia.begin(), programa);
    std::vector<char*> argv;
    for (std::string& argumento : copia) {
        argv.push_back(argumento.data());
    }
    argv.push_back(nullptr);

    const pid_t filho = ::fork();
    if (filho == 0) {
        const int nulo = ::open("/dev/null", O_RDONLY);
        ::dup2(nulo, 0);
        ::dup2(saida[1], 1);
        ::dup2(erros[1], 2);
        if (::chdir(pasta.c_str()) == 0) {
            ::execve(programa.c_str(), argv.data(), envp.data());
        }
        ::_exit(127);
    }
    ::close(saida[1]);
    ::close(erros[1]);

    ResultadoProcesso resultado;
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(limiteSegundos);
    pollfd abertos[2] = {{saida[0], POLLIN, 0}, {erros[0], POLLIN, 0}};
    std::string* destinos[2] = {&resultado.saida, &resultado.erros};
    int restantes = 2;
    bool morto = false;
    while (restantes > 0) {
        const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
            prazo - std::chrono::steady_clock::now());
        if (falta.count() <= 0 && !morto) {
            ::kill(filho, SIGKILL);
            morto = true;
        }
        if (::poll(abertos, 2, morto ? 1000 : static_cast<int>(falta.count())) < 0 &&
            errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (abertos[i].fd < 0 || abertos[i].revents == 0) {
                continue;
            }
            char bloco[4096];
            const ssize_t lidos = ::read(abertos[i].fd, bloco, sizeof bloco);
            if (lidos > 0) {
                destinos[i]->append(bloco, static_cast<std::size_t>(lidos));
            } else {
                ::close(abertos[i].fd);
                abertos[i].fd = -1;
                --restantes;
            }
        }
    }
    int status = 0;
    ::waitpid(filho, &status, 0);
    resultado.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return resultado;
}

}  // namespace emitdav::testes
