#pragma once

#include <functional>
#include <string>

namespace emitdav::data {

// The main window belongs to the print driver, which this library cannot call; the driver
// installs what the station binding needs of it here.
struct AcoesJanelaPrincipal {
    // Replaces the window's title (Windows-1252 bytes).
    std::function<void(const std::string& titulo)> DefinirTitulo;
    // Closes the window, which ends the program.
    std::function<void()> Fechar;
};
void DefinirAcoesJanelaPrincipal(AcoesJanelaPrincipal acoes);

// Through the installed actions; without them the title is dropped.
void DefinirTituloJanelaPrincipal(const std::string& titulo);

// Asks the main window to close. Asked during start-up, before the window is shown, it means
// the window is never shown and the program ends: see JanelaPrincipalFechada.
void FecharJanelaPrincipal();
bool JanelaPrincipalFechada();

}  // namespace emitdav::data
