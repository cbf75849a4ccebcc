#pragma once

#include <string>
#include <vector>

#include "data/data_module.h"
#include "driver/execucao.h"
#include "driver/executar_trabalho.h"
#include "support/pasta_temporaria.h"

namespace emitdav::testes {

// One run of `argumentos` (the program's name comes first by itself) as main builds it, without
// the data module's start-up: its value, an unconnected data module and its job, which keeps the
// user's default printer in a record of the test's own folder.
struct Corrida {
    explicit Corrida(std::vector<const char*> argumentos)
        : execucao(Execucao(argumentos)),
          trabalho(execucao, dm, driver::RegistroPadrao(pasta.Caminho())) {}

    static driver::Execucao Execucao(std::vector<const char*> argumentos) {
        argumentos.insert(argumentos.begin(), "emitdav");
        return driver::Execucao(static_cast<int>(argumentos.size()), argumentos.data());
    }

    PastaTemporaria pasta;
    driver::Execucao execucao;
    data::TDM dm;
    driver::TrabalhoImpressao trabalho;
};

}  // namespace emitdav::testes
