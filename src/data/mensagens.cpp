#include "data/mensagens.h"

namespace emitdav::data {
namespace {
MessageBox* caixaAtual = nullptr;
}

void DefinirMessageBox(MessageBox* caixa) {
    caixaAtual = caixa;
}

void MostrarMensagem(const std::string& texto) {
    (caixaAtual ? *caixaAtual : MessageBoxConsole()).Show(texto);
}

}  // namespace emitdav::data
