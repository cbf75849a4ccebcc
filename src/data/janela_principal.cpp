#include "data/janela_principal.h"

namespace emitdav::data {
namespace {
AcoesJanelaPrincipal acoesInstaladas;
bool fechada = false;
}  // namespace

void DefinirAcoesJanelaPrincipal(AcoesJanelaPrincipal acoes) {
    acoesInstaladas = std::move(acoes);
}

void DefinirTituloJanelaPrincipal(const std::string& titulo) {
    if (acoesInstaladas.DefinirTitulo) {
        acoesInstaladas.DefinirTitulo(titulo);
    }
}

void FecharJanelaPrincipal() {
    fechada = true;
    if (acoesInstaladas.Fechar) {
        acoesInstaladas.Fechar();
    }
}

bool JanelaPrincipalFechada() {
    return fechada;
}

}  // namespace emitdav::data
