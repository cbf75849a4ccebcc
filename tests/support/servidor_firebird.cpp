#include "support/servidor_firebird.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/processo.h"

namespace emitdav::testes {
namespace {

// Port 0 leaves the choice of port to bind. Both address and port are in network byte order.
sockaddr_in Local(int porta) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
    return endereco;
}

// A successful connect proves a listener exists. The socket is closed right away.
bool Escutando(int porta) {
    const int soquete = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in endereco = Local(porta);
    const bool conectou =
        ::connect(soquete, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0;
    ::close(soquete);
    return conectou;
}

}  // namespace

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. Once
// the socket is closed, nothing holds that port.
int PortaLivre() {
    const int soquete = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco = Local(0);
    socklen_t tamanho = sizeof endereco;
    ::bind(soquete, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ::getsockname(soquete, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    ::close(soquete);
    return ntohs(endereco.sin_port);
}

// `porta` is declared after `pasta`, so the temporary folder already exists when the port is
// chosen.
ServidorFirebird::ServidorFirebird(const std::string& pastaBancos) : porta(PortaLivre()) {
    const std::string raiz = pasta.Caminho();
    // The server finds this file through FIREBIRD=raiz in its environment.
    pasta.Escrever("firebird.conf", "RemoteServicePort = " + std::to_string(porta) +
                                        "\nRemoteBindAddress = 127.0.0.1\n"
                                        "SecurityDatabase = " +
                                        raiz + "security3.fdb\n");
    // `pastaBancos` is joined directly to "dados/" and "Interfac/", so it is expected to end with
    // a separator. Each `\\` in the source stands for a single backslash in the alias.
    pasta.Escrever("databases.conf", "C:\\torvanex\\dados\\torvanex.bd = " + pastaBancos +
                                         "dados/torvanex.bd\n"
                                         "C:\\torvanex\\Interfac\\torvanex.bd = " +
                                         pastaBancos + "Interfac/torvanex.bd\n");
    // These variables are merged over the test's environment for isql-fb, so it reads this
    // folder's firebird.conf.
    const std::map<std::string, std::string> ambiente = {{"FIREBIRD", raiz},
                                                         {"FIREBIRD_LOCK", raiz + "lock"}};
    // A security database of its own: an empty database, where creating the first user sets
    // up the tables of the password plugin.
    pasta.Escrever("seguranca.sql", "create database '" + raiz +
                                        "security3.fdb';\n"
                                        "create user SYSDBA password 'palomerix' using plugin "
                                        "Srp;\n"
                                        "commit;\n");
    // The -bail option stops at the first failing statement, so any error gives a non-zero status,
    // which then throws with isql's error text.
    const ResultadoProcesso seguranca =
        Executar("/usr/bin/isql-fb",
                 {"-q", "-bail", "-user", "SYSDBA", "-i", raiz + "seguranca.sql"}, raiz, ambiente);
    if (seguranca.status != 0) {
        throw std::runtime_error("cannot create the security database: " + seguranca.erros);
    }

    // The child only calls exec: the environment is built before the fork.
    std::vector<std::string> variaveis = {"FIREBIRD=" + raiz, "FIREBIRD_LOCK=" + raiz + "lock"};
    std::vector<char*> ambienteServidor;
    for (std::string& variavel : variaveis) {
        ambienteServidor.push_back(variavel.data());
    }
    ambienteServidor.push_back(nullptr);
    processo = ::fork();
    if (processo == 0) {
        ::execle("/usr/sbin/firebird", "firebird", static_cast<char*>(nullptr),
                 ambienteServidor.data());
        ::_exit(127);
    }
    // The port is checked up to 100 times, 100 ms apart, for about 10 seconds in all.
    for (int tentativa = 0; tentativa < 100 && !Escutando(porta); ++tentativa) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A constructor that throws never runs its destructor, so the server has to be stopped here.
    // `pasta` is still destroyed, because it was fully built.
    if (!Escutando(porta)) {
        Parar();
        throw std::runtime_error("the Firebird server did not start");
    }
}

ServidorFirebird::~ServidorFirebird() {
    Parar();
}

std::string ServidorFirebird::Endereco() const {
    return "127.0.0.1/" + std::to_string(porta);
}

std::string ServidorFirebird::BancoDados() const {
    return Endereco() + ":C:\\torvanex\\dados\\torvanex.bd";
}

std::string ServidorFirebird::BancoInterface() const {
    return Endereco() + ":C:\\torvanex\\Interfac\\torvanex.bd";
}

// A stopped server keeps its connections open but answers nothing.
void ServidorFirebird::Congelar() const {
    ::kill(processo, SIGSTOP);
}

void ServidorFirebird::Descongelar() const {
    ::kill(processo, SIGCONT);
}

// Asks the server to shut down. Firebird 3's shutdown after a database was used sometimes never
// ends; a server still there after five seconds is killed (its databases are the test's own and
// are thrown away).
void ServidorFirebird::Parar() {
    // Once reaped, `processo` is -1, so calling Parar again does nothing.
    if (processo <= 0) {
        return;
    }
    ::kill(processo, SIGCONT);
    ::kill(processo, SIGTERM);
    // The exit is checked 50 times, 100 ms apart, for 5 seconds.
    for (int tentativa = 0; tentativa < 50; ++tentativa) {
        if (::waitpid(processo, nullptr, WNOHANG) == processo) {
            processo = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(processo, SIGKILL);
    ::waitpid(processo, nullptr, 0);
    processo = -1;
}

}  // namespace emitdav::testes
