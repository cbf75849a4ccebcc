#pragma once

#include <functional>
#include <string>

namespace emitdav::data {

// The main window belongs to the print driver, which this library cannot call; the driver
// installs here how its title is replaced (the text is Windows-1252 bytes).
void DefinirTituloJanelaPrincipal(std::function<void(const std::string& titulo)> definir);

// Replaces the main window's title through what the driver installed; dropped without it.
void MudarTituloJanelaPrincipal(const std::string& titulo);

// The station binding closes the main window, which ends the program. It does so during
// start-up, before the window was ever shown or activated, so nothing of the run has happened
// yet (no printer was changed): the close is a request that start-up reads instead of showing
// the window.
void FecharJanelaPrincipal();
bool JanelaPrincipalFechada();

}  // namespace emitdav::data
