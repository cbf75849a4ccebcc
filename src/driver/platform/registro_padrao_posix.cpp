// The shared record of the user's default printer: one file, locked with flock while a run
// reads and rewrites it. Its first line is the default printer the first run found; each line
// after it names a run that holds the default: its process id and the start time of that process,
// so that an id the system has given to another process since (after a reboot) is not taken for
// the run.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/registro_padrao.h"

namespace emitdav::driver {
namespace {

constexpr char kNomeArquivo[] = "emitdav-impressora-padrao";
constexpr auto kEsperaMaxima = std::chrono::seconds(10);
constexpr auto kIntervaloEspera = std::chrono::milliseconds(20);

// Beside the user's lpoptions, which hold the default it protects; the runtime folder for a user
// without a home.
std::string PastaDoRegistro() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        const std::string pasta = std::string(home) + "/.cups";
        ::mkdir(pasta.c_str(), 0700);
        return pasta;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return runtime;
    }
    return {};
}

// The start time of process `pid` (field 22 of /proc/<pid>/stat, after the parenthesised name,
// which may hold blanks), or empty when there is no such process.
std::string InicioProcesso(pid_t pid) {
    std::ifstream arquivo("/proc/" + std::to_string(pid) + "/stat");
    std::string estado;
    std::getline(arquivo, estado);
    const std::size_t fimNome = estado.rfind(')');
    if (fimNome == std::string::npos) {
        return {};
    }
    std::istringstream campos(estado.substr(fimNome + 1));
    std::string campo;
    for (int i = 3; i <= 22 && campos >> campo; ++i) {
    }
    return campos ? campo : std::string();
}

struct ExecucaoRegistrada {
    pid_t pid = 0;
    std::string inicio;

    bool operator==(const ExecucaoRegistrada&) const = default;
    bool Viva() const { return pid > 0 && !inicio.empty() && InicioProcesso(pid) == inicio; }
};

ExecucaoRegistrada EstaExecucao() {
    return {::getpid(), InicioProcesso(::getpid())};
}

// The record's file, open and locked for as long as this lives; not Aberto() when the file
// cannot be opened or another run keeps it locked beyond the bounded wait.
class ArquivoTravado {
  public:
    explicit ArquivoTravado(const std::string& caminho) {
        if (caminho.empty()) {
            return;
        }
        descritor = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descritor < 0) {
            return;
        }
        const auto limite = std::chrono::steady_clock::now() + kEsperaMaxima;
        while (::flock(descritor, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= limite) {
                ::close(descritor);
                descritor = -1;
                return;
            }
            std::this_thread::sleep_for(kIntervaloEspera);
        }
    }
    ~ArquivoTravado() {
        if (descritor >= 0) {
            ::close(descritor);  // lets the lock go
        }
    }
    ArquivoTravado(const ArquivoTravado&) = delete;
    ArquivoTravado& operator=(const ArquivoTravado&) = delete;

    bool Aberto() const { return descritor >= 0; }

    std::string Ler() const {
        std::string conteudo;
        char bloco[4096];
        ssize_t lidos = 0;
        off_t posicao = 0;
        while ((lidos = ::pread(descritor, bloco, sizeof bloco, posicao)) > 0) {
            conteudo.append(bloco, static_cast<std::size_t>(lidos));
            posicao += lidos;
        }
        return conteudo;
    }

    void Gravar(const std::string& conteudo) const {
        if (::ftruncate(descritor, 0) != 0) {
            return;
        }
        std::size_t gravados = 0;
        while (gravados < conteudo.size()) {
            const ssize_t n = ::pwrite(descritor, conteudo.data() + gravados,
                                       conteudo.size() - gravados, off_t(gravados));
            if (n <= 0) {
                return;
            }
            gravados += std::size_t(n);
        }
    }

  private:
    int descritor = -1;
};

struct Registro {
    std::string anterior;
    std::vector<ExecucaoRegistrada> execucoes;  // the live runs holding the default
};

// Runs that are gone (killed without leaving) are dropped.
Registro Interpretar(const std::string& conteudo) {
    Registro registro;
    const std::size_t fimPrimeira = conteudo.find('\n');
    if (fimPrimeira == std::string::npos) {
        return registro;
    }
    registro.anterior = conteudo.substr(0, fimPrimeira);
    std::istringstream linhas(conteudo.substr(fimPrimeira + 1));
    ExecucaoRegistrada execucao;
    while (linhas >> execucao.pid >> execucao.inicio) {
        if (execucao.Viva()) {
            registro.execucoes.push_back(execucao);
        }
    }
    return registro;
}

std::string Escrever(const Registro& registro) {
    if (registro.execucoes.empty()) {
        return {};
    }
    std::string conteudo = registro.anterior + "\n";
    for (const ExecucaoRegistrada& execucao : registro.execucoes) {
        conteudo += std::to_string(execucao.pid) + " " + execucao.inicio + "\n";
    }
    return conteudo;
}

}  // namespace

RegistroPadrao::RegistroPadrao(std::string pasta) {
    if (pasta.empty()) {
        pasta = PastaDoRegistro();
    }
    if (!pasta.empty()) {
        arquivo = pasta + (pasta.back() == '/' ? "" : "/") + kNomeArquivo;
    }
}

std::string RegistroPadrao::Entrar(const std::function<std::string()>& lerAtual) {
    const ArquivoTravado travado(arquivo);
    if (!travado.Aberto()) {
        return lerAtual();
    }
    Registro registro = Interpretar(travado.Ler());
    if (registro.execucoes.empty()) {
        registro.anterior = lerAtual();
    }
    // A printer name never holds a line break; one that did could not be kept here.
    if (registro.anterior.find('\n') != std::string::npos) {
        return registro.anterior;
    }
    registro.execucoes.push_back(EstaExecucao());
    travado.Gravar(Escrever(registro));
    registrado = true;
    return registro.anterior;
}

void RegistroPadrao::Sair(const std::string& anterior,
                          const std::function<void(const std::string&)>& restaurar) {
    if (!registrado) {
        restaurar(anterior);
        return;
    }
    const ArquivoTravado travado(arquivo);
    if (!travado.Aberto()) {
        restaurar(anterior);
        return;
    }
    Registro registro = Interpretar(travado.Ler());
    std::erase(registro.execucoes, EstaExecucao());
    travado.Gravar(Escrever(registro));
    registrado = false;
    if (registro.execucoes.empty()) {
        restaurar(anterior);
    }
}

}  // namespace emitdav::driver
