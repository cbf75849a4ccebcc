/*
 * Sends messages to the installed box or to the console one.
 */
#include "data/mensagens.h"

namespace emitdav::data {
namespace {
MessageBox* caixaAtual = nullptr;
}

void DefinirMessageBox(MessageBox* caixa) {
    caixaAtual = caixa;
}

std::string QuebrasDeLinhaLF(const std::string& texto) {
    std::string resultado;
    resultado.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] != '\r') {
            resultado += texto[i];
        } else if (i + 1 == texto.size() || texto[i + 1] != '\n') {
            resultado += '\n';
        }
    }
    return resultado;
}

void MostrarMensagem(const std::string& texto) {
    (caixaAtual ? *caixaAtual : MessageBoxConsole()).Show(texto);
}

}  // namespace emitdav::data
