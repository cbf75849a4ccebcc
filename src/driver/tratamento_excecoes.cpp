#include "driver/tratamento_excecoes.h"

#include "data/mensagens.h"
#include "driver/main_window.h"

// The reporter's entry, exported by the program that carries it; absent (null) in programs
// that link the driver without the reporter, such as its own tests.
extern "C" int ExceptionManager(void* exceptionObject, void* address, unsigned char channelHint,
                                void* module) __attribute__((weak));

namespace emitdav::driver {
namespace {

// The reporter's answers.
constexpr int kRepassar = 1;
// The reporter chooses the console itself when the program has no display.
constexpr unsigned char kCanalConsole = 1;

}  // namespace

void TratamentoExcecoes::EncerrarSemTela() {
    falhaRelatada = true;
    if (semTela && janela && janela->Ativado()) {
        janela->Close();
    }
}

void TratamentoExcecoes::Relatar(const std::string& mensagem) {
    data::MostrarMensagem(mensagem);
    EncerrarSemTela();
}

void TratamentoExcecoes::TratarExcecaoCorrente() {
    if (ExceptionManager != nullptr &&
        ExceptionManager(nullptr, nullptr, kCanalConsole, nullptr) != kRepassar) {
        EncerrarSemTela();
        return;
    }
    try {
        throw;
    } catch (const std::exception& erro) {
        TratarExcecaoAplicacao(erro);
    } catch (...) {
        TratarExcecaoDesconhecida();
    }
}

void TratamentoExcecoes::TratarExcecaoAplicacao(const std::exception& erro) {
    Relatar(erro.what());
}

void TratamentoExcecoes::TratarExcecaoDesconhecida() {
    Relatar("Erro desconhecido.");
}

}  // namespace emitdav::driver
