#include "driver/registro_padrao.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/pasta_temporaria.h"

namespace emitdav::driver {
namespace {

// Another run of the same user, in a process of its own, that enters the record in `pasta`
// having found `padrao` as the default, and then either stays (until Sair) or dies without
// leaving.
class OutraExecucao {
  public:
    OutraExecucao(const std::string& pasta, const std::string& padrao, bool morrerSemSair) {
        int entrou[2];
        EXPECT_EQ(::pipe(entrou), 0);
        EXPECT_EQ(::pipe(sair), 0);
        pid = ::fork();
        if (pid == 0) {
            RegistroPadrao registro(pasta);
            const std::string anterior = registro.Entrar([&] { return padrao; });
            if (morrerSemSair) {
                ::_exit(0);
            }
            [[maybe_unused]] const ssize_t escrito = ::write(entrou[1], "x", 1);
            char byte = 0;
            [[maybe_unused]] const ssize_t lido = ::read(sair[0], &byte, 1);
            registro.Sair(anterior, [](const std::string&) { ::_exit(2); });
            ::_exit(0);
        }
        ::close(entrou[1]);
        if (morrerSemSair) {
            Esperar();
        } else {
            char byte = 0;
            EXPECT_EQ(::read(entrou[0], &byte, 1), 1);
        }
        ::close(entrou[0]);
    }
    ~OutraExecucao() {
        Sair();
        ::close(sair[0]);
        ::close(sair[1]);
    }

    // Leaves the record; the status says whether it put the default back (2) or not (0).
    int Sair() {
        if (pid > 0) {
            [[maybe_unused]] const ssize_t escrito = ::write(sair[1], "x", 1);
            Esperar();
        }
        return status;
    }

  private:
    void Esperar() {
        int estado = 0;
        ::waitpid(pid, &estado, 0);
        status = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
        pid = -1;
    }

    int sair[2] = {-1, -1};
    pid_t pid = -1;
    int status = -1;
};

struct CasoRegistro {
    const char* descricao;
    bool outraExecucao;    // another run entered first, having found "P0"
    bool outraMorreu;      // ... and died without leaving
    const char* anterior;  // what this run is to put back
    bool restauradaAqui;   // this run puts it back when it leaves
};

constexpr CasoRegistro kCasos[] = {
    {"the first run keeps the default it finds and puts it back", false, false, "P-atual", true},
    {"a later run takes the first run's default and leaves it to the last one out", true, false,
     "P0", false},
    {"a run that died without leaving is dropped", true, true, "P-atual", true},
};

TEST(RegistroPadrao, RunsOfOneUserShareTheDefaultTheFirstOneFound) {
    for (const CasoRegistro& caso : kCasos) {
        SCOPED_TRACE(caso.descricao);
        testes::PastaTemporaria pasta;
        std::optional<OutraExecucao> outra;
        if (caso.outraExecucao) {
            outra.emplace(pasta.Caminho(), "P0", caso.outraMorreu);
        }

        RegistroPadrao registro(pasta.Caminho());
        EXPECT_EQ(registro.Entrar([] { return std::string("P-atual"); }), caso.anterior);
        std::vector<std::string> restauradas;
        registro.Sair(caso.anterior, [&](const std::string& nome) { restauradas.push_back(nome); });
        EXPECT_EQ(restauradas, caso.restauradaAqui ? std::vector<std::string>{caso.anterior}
                                                   : std::vector<std::string>{});
        if (caso.outraExecucao && !caso.outraMorreu) {
            EXPECT_EQ(outra->Sair(), 2);  // the last one out put it back
        }
    }
}

TEST(RegistroPadrao, AProcessIdGivenToAnotherProcessSinceIsNoRun) {
    testes::PastaTemporaria pasta;
    // Our parent runs, but it started at another time than the run this line names.
    pasta.Escrever("emitdav-impressora-padrao", "P0\n" + std::to_string(::getppid()) + " 1\n");
    RegistroPadrao registro(pasta.Caminho());
    EXPECT_EQ(registro.Entrar([] { return std::string("P-atual"); }), "P-atual");
}

TEST(RegistroPadrao, WithoutAFolderEachRunPutsBackItsOwn) {
    RegistroPadrao registro("/proc/nenhuma-pasta/");
    EXPECT_EQ(registro.Entrar([] { return std::string("P1"); }), "P1");
    std::string restaurada;
    registro.Sair("P1", [&](const std::string& nome) { restaurada = nome; });
    EXPECT_EQ(restaurada, "P1");
}

}  // namespace
}  // namespace emitdav::driver
