/*
 * Starts a child program whose standard output and standard error each go into their own pipe, and
 * whose environment is the current `environ` with a map of changes applied. ProcessoFilho owns the
 * child's pid and the two read ends. Aguardar drains both pipes, enforces a deadline, reaps the
 * child and sets pid to -1, so the destructor only kills and reaps a child that was never waited
 * for. Executar is a constructor call followed directly by Aguardar.
 */
#include "support/processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace emitdav::testes {
namespace {

// Drops every variable whose name is a key in `mudancas`, then appends the non-empty values. For
// example, the changes {HOME: "/t/home", PRINTER: ""} remove both old entries, add HOME=/t/home,
// and leave PRINTER unset.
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

// The pointers point into the buffers of `textos`, so `textos` must outlive the result and must
// not change. The trailing nullptr ends the array, as execve requires.
std::vector<char*> Ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> ponteiros;
    for (std::string& texto : textos) {
        ponteiros.push_back(texto.data());
    }
    ponteiros.push_back(nullptr);
    return ponteiros;
}

}  // namespace

ProcessoFilho::ProcessoFilho(const std::string& programa,
                             const std::vector<std::string>& argumentos, const std::string& pasta,
                             const std::map<std::string, std::string>& ambiente) {
    int saidas[2];
    int falhas[2];
    // With close-on-exec, the original pipe ends vanish at exec. Only the dup2 copies on
    // descriptors 1 and 2 survive in the child, so the read ends never stay open in the child.
    if (::pipe2(saidas, O_CLOEXEC) != 0 || ::pipe2(falhas, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The child only calls exec: everything it needs is built before the fork.
    std::vector<std::string> textos = AmbienteAlterado(ambiente);
    std::vector<char*> envp = Ponteiros(textos);
    std::vector<std::string> copia = argumentos;
    copia.insert(copia.begin(), programa);
    std::vector<char*> argv = Ponteiros(copia);

    // Every buffer execve needs was built above, so the child does not have to allocate anything
    // between fork and exec.
    pid = ::fork();
    if (pid == 0) {
        // Standard input reads from /dev/null, so a program that reads input sees end of file at
        // once.
        const int nulo = ::open("/dev/null", O_RDONLY);
        ::dup2(nulo, 0);
        ::dup2(saidas[1], 1);
        ::dup2(falhas[1], 2);
        // A failed chdir and a failed execve both end in _exit(127), so the parent sees status 127
        // in either case.
        if (::chdir(pasta.c_str()) == 0) {
            ::execve(programa.c_str(), argv.data(), envp.data());
        }
        ::_exit(127);
    }
    ::close(saidas[1]);
    ::close(falhas[1]);
    // The parent closed its write ends above. Once the child's copies close, read returns 0 and
    // Aguardar can finish.
    saida = saidas[0];
    erros = falhas[0];
}

// The source gets -1 in every field, so its destructor neither kills the child nor closes the
// descriptors.
ProcessoFilho::ProcessoFilho(ProcessoFilho&& outro) noexcept
    : pid(outro.pid), saida(outro.saida), erros(outro.erros) {
    outro.pid = -1;
    outro.saida = outro.erros = -1;
}

// The pid is positive only for a child that has not been waited for; Aguardar and the move
// constructor both set it to -1.
ProcessoFilho::~ProcessoFilho() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    for (const int descritor : {saida, erros}) {
        if (descritor >= 0) {
            ::close(descritor);
        }
    }
}

void ProcessoFilho::Sinalizar(int sinal) const {
    if (pid > 0) {
        ::kill(pid, sinal);
    }
}

// Both pipes are polled together, so a child that fills one pipe while the other is being read
// cannot stall. The loop ends when both pipes reach end of file or read fails on both. Once the
// deadline passes, the child gets SIGKILL once, and polling continues with one-second timeouts
// until its pipes close.
ResultadoProcesso ProcessoFilho::Aguardar(int limiteSegundos) {
    ResultadoProcesso resultado;
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(limiteSegundos);
    pollfd abertos[2] = {{saida, POLLIN, 0}, {erros, POLLIN, 0}};
    std::string* destinos[2] = {&resultado.saida, &resultado.erros};
    int restantes = 2;
    bool morto = false;
    while (restantes > 0) {
        const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
            prazo - std::chrono::steady_clock::now());
        // When the deadline has passed, falta is zero or negative. The `morto` flag keeps SIGKILL
        // from being sent more than once.
        if (falta.count() <= 0 && !morto) {
            ::kill(pid, SIGKILL);
            morto = true;
        }
        // An interrupted poll simply starts another round. Any other poll failure ends the loop,
        // and the descriptors still open are closed below.
        if (::poll(abertos, 2, morto ? 1000 : static_cast<int>(falta.count())) < 0 &&
            errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A descriptor set to -1 is ignored by poll and skipped here. A nonzero revents value
            // can also be POLLHUP, which leads to a read that returns 0.
            if (abertos[i].fd < 0 || abertos[i].revents == 0) {
                continue;
            }
            char bloco[4096];
            const ssize_t lidos = ::read(abertos[i].fd, bloco, sizeof bloco);
            // A read of 0 means end of file and -1 means an error; either one closes that pipe and
            // counts it as done.
            if (lidos > 0) {
                destinos[i]->append(bloco, static_cast<std::size_t>(lidos));
            } else {
                ::close(abertos[i].fd);
                abertos[i].fd = -1;
                --restantes;
            }
        }
    }
    // The members are cleared because the descriptors are closed in the loop or just below, so the
    // destructor must not close them again.
    saida = erros = -1;
    for (const pollfd& aberto : abertos) {
        if (aberto.fd >= 0) {
            ::close(aberto.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    // For example, exit(3) gives status 3, and a child killed by SIGKILL (signal 9) gives 137.
    resultado.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return resultado;
}

ResultadoProcesso Executar(const std::string& programa, const std::vector<std::string>& argumentos,
                           const std::string& pasta,
                           const std::map<std::string, std::string>& ambiente, int limiteSegundos) {
    // The temporary's pid is -1 after Aguardar, so its destructor only has nothing left to kill.
    return ProcessoFilho(programa, argumentos, pasta, ambiente).Aguardar(limiteSegundos);
}

}  // namespace emitdav::testes
