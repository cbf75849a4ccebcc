#include "driver/tratamento_excecoes.h"

#include <string>

#include "data/mensagens.h"
#include "driver/estado_driver.h"
#include "driver/main_window.h"

namespace emitdav::driver {
namespace {

bool falhaRelatada = false;

void Relatar(const std::string& mensagem) {
    falhaRelatada = true;
    data::MostrarMensagem(mensagem);
    if (ExecucaoSemTela && Form1 && Form1->Ativado()) {
        Form1->Close();
    }
}

}  // namespace

void TratarExcecaoAplicacao(const std::exception& erro) {
    Relatar(erro.what());
}

void TratarExcecaoDesconhecida() {
    Relatar("Erro desconhecido.");
}

bool FalhaRelatada() {
    return falhaRelatada;
}

}  // namespace emitdav::driver
