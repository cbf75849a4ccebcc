/*
 * Keeps the installed title setter and the close request in file-level state, which every caller
 * shares.
 */
#include "data/janela_principal.h"

namespace emitdav::data {
namespace {
std::function<void(const std::string&)> definirTitulo;
bool fechada = false;
}  // namespace

void DefinirTituloJanelaPrincipal(std::function<void(const std::string& titulo)> definir) {
    definirTitulo = std::move(definir);
}

void MudarTituloJanelaPrincipal(const std::string& titulo) {
    if (definirTitulo) {
        definirTitulo(titulo);
    }
}

void FecharJanelaPrincipal() {
    // Nothing here ever clears the flag.
    fechada = true;
}

bool JanelaPrincipalFechada() {
    return fechada;
}

}  // namespace emitdav::data
