#include "driver/registro_padrao.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/pasta_temporaria.h"

namespace emitdav::driver {
namespace {

// A process id that no process has any more: a child that has ended and been reaped.
pid_t ProcessoTerminado() {
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::_exit(0);
    }
    ::waitpid(filho, nullptr, 0);
    return filho;
}

std::string Ler(const std::string& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << entrada.rdbuf();
    return conteudo.str();
}

struct CasoRegistro {
    const char* descricao;
    bool outraExecucao;    // the record names another run
    bool outraViva;        // ... that is still running
    const char* anterior;  // what this run is to put back
    bool restaurada;       // this run puts it back when it leaves
};

constexpr CasoRegistro kCasos[] = {
    {"the first run keeps the default it finds and puts it back", false, false, "P-atual", true},
    {"a later run takes the first run's default and leaves it to that run", true, true, "P0",
     false},
    {"a run that died without leaving is dropped", true, false, "P-atual", true},
};

TEST(RegistroPadrao, RunsOfOneUserShareTheDefaultTheFirstOneFound) {
    for (const CasoRegistro& caso : kCasos) {
        SCOPED_TRACE(caso.descricao);
        testes::PastaTemporaria pasta;
        RegistroPadrao registro(pasta.Caminho());
        const pid_t outra = caso.outraViva ? ::getppid() : ProcessoTerminado();
        if (caso.outraExecucao) {
            pasta.Escrever("emitdav-impressora-padrao", "P0\n" + std::to_string(outra) + "\n");
        }

        EXPECT_EQ(registro.Entrar([] { return std::string("P-atual"); }), caso.anterior);
        std::vector<std::string> restauradas;
        registro.Sair(caso.anterior, [&](const std::string& nome) { restauradas.push_back(nome); });

        EXPECT_EQ(restauradas, caso.restaurada ? std::vector<std::string>{caso.anterior}
                                               : std::vector<std::string>{});
        // The record keeps only the runs still holding the default.
        EXPECT_EQ(Ler(registro.Arquivo()),
                  caso.outraViva ? "P0\n" + std::to_string(outra) + "\n" : std::string());
    }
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
