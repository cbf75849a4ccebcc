#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/programa_emitdav.h"
#include "support/bancos_teste.h"
#include "support/pasta_temporaria.h"

namespace emitdav::testes {
namespace {

// A port on 127.0.0.1 that nobody listens on at this moment.
int PortaLivre() {
    const int soquete = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    ::bind(soquete, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ::getsockname(soquete, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    ::close(soquete);
    return ntohs(endereco.sin_port);
}

bool Escutando(int porta) {
    const int soquete = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
    const bool conectou =
        ::connect(soquete, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
    ::close(soquete);
    return conectou;
}

// A Firebird server of its own on 127.0.0.1: its configuration, aliases, security database
// (SYSDBA's password "palomerix") and lock folder live in a temporary folder, so it neither
// needs nor touches the system's Firebird service. The aliases are the Windows paths that the
// program sends to a central server; they point at the databases of `pastaBancos`.
class ServidorFirebird {
  public:
    explicit ServidorFirebird(const std::string& pastaBancos) : porta(PortaLivre()) {
        const std::string raiz = pasta.Caminho();
        pasta.Escrever("firebird.conf", "RemoteServicePort = " + std::to_string(porta) +
                                            "\nRemoteBindAddress = 127.0.0.1\n"
                                            "SecurityDatabase = " +
                                            raiz + "security3.fdb\n");
        pasta.Escrever("databases.conf", "C:\\torvanex\\dados\\torvanex.bd = " + pastaBancos +
                                             "dados/torvanex.bd\n"
                                             "C:\\torvanex\\Interfac\\torvanex.bd = " +
                                             pastaBancos + "Interfac/torvanex.bd\n");
        const std::map<std::string, std::string> ambiente = {{"FIREBIRD", raiz},
                                                             {"FIREBIRD_LOCK", raiz + "lock"}};
        // A security database of its own: an empty database, where creating the first user
        // sets up the tables of the password plugin.
        pasta.Escrever("seguranca.sql",
                       "create database '" + raiz +
                           "security3.fdb';\n"
                           "create user SYSDBA password 'palomerix' using plugin Srp;\n"
                           "commit;\n");
        const ResultadoProcesso seguranca = Executar(
            "/usr/bin/isql-fb", {"-q", "-bail", "-user", "SYSDBA", "-i", raiz + "seguranca.sql"},
            raiz, ambiente);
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
        for (int tentativa = 0; tentativa < 100 && !Escutando(porta); ++tentativa) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!Escutando(porta)) {
            Parar();
            throw std::runtime_error("the Firebird server did not start");
        }
    }

    ~ServidorFirebird() { Parar(); }

    // The server's address as TORVANEX.INI names a central server.
    std::string Endereco() const { return "127.0.0.1/" + std::to_string(porta); }

  private:
    // Asks the server to shut down. Firebird 3's shutdown after a database was used sometimes
    // never ends; a server still there after five seconds is killed (its databases are the
    // test's own and are thrown away).
    void Parar() {
        if (processo <= 0) {
            return;
        }
        ::kill(processo, SIGTERM);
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

    PastaTemporaria pasta;
    int porta;
    pid_t processo = -1;
};

TEST(EstacaoServidor, TheProgramBindsThroughACentralServerWithItsWindowsPaths) {
    PastaTemporaria bancos;
    CriarBancos(bancos.Caminho(), true);
    ServidorFirebird servidor(bancos.Caminho());

    // The program's own folder holds no database: only the server can answer.
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI",
                      LinhaIni("IP DO SERVIDOR CENTRAL", servidor.Endereco()) + IniModeloTexto());
    programa.Escrever("Interfac01/Pedido.txt", "01DAV de teste\r\n");
    programa.Escrever("impressoras/Demo_PDF/dpi", "600");  // the demo station's printer
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    EXPECT_EQ(resultado.erros, "");

    const auto linhas = ExecutarSql(servidor.Endereco() + ":C:\\torvanex\\dados\\torvanex.bd",
                                    "select EMUSO from ESTACOES where ESTACAO = '01'");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(std::get<std::string>(linhas[0][0]), "S");
    // The interface database answers under its alias too.
    EXPECT_NO_THROW(ExecutarSql(servidor.Endereco() + ":C:\\torvanex\\Interfac\\torvanex.bd",
                                "select count(*) from RELATORIO", {}, 1));
}

TEST(EstacaoServidor, AnUnreachableServerEndsTheStartUpWithTheClientsMessage) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", LinhaIni("IP DO SERVIDOR CENTRAL",
                                               "127.0.0.1/" + std::to_string(PortaLivre())));
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    // The failure goes to the exception reporter: its report on standard error names it.
    EXPECT_NE(resultado.erros.find("Unable to complete network request to host \"127.0.0.1\""),
              std::string::npos)
        << resultado.erros;
    EXPECT_EQ(resultado.status, 1);
}

}  // namespace
}  // namespace emitdav::testes
