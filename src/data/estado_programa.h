#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/parametros_impressao.h"

namespace emitdav::data {

// The station binding of the run; empty until the user is bound (or print-manager mode copies
// its printer into the three printer paths).
struct TDadosEstacao {
    std::string NomeUsuario;
    std::string CodigoEstacao;
    std::string CaminhoRequisicao;
    std::string CaminhoOM;
    std::string CaminhoCQ;
    std::string CaminhoECF;
};

// What the run knows when the data module has started: the command line, TORVANEX.INI and the
// station binding. The program builds one at start and hands it to whatever needs it; it is
// touched only on the main thread.
struct TEstadoPrograma {
    // The command line as the program received it (`argv`, the program's name first):
    // parameters are bytes, numbered from 1, and a missing one is an empty text.
    TEstadoPrograma(int argc, const char* const* argv);
    int ParamCount() const;
    std::string ParamStr(int indice) const;
    // Upper-cased fifth parameter is "GERENCIMPRESSAO": print-manager mode.
    bool ParametroGerenciador() const;

    // Folder of the running executable, ending in "/". TORVANEX.INI, CaminhoGDS.txt and the
    // stations' work folders lie in it.
    std::string PastaPrograma;

    // The close request: once set it stays set, and the main window closes on it at its first
    // activation, before any job.
    bool EncerrarPrograma = false;

    TParametrosImpressao ParametrosImpressao;
    TDadosEstacao DadosEstacao;

    // The station binding names user and station in the main window's title (Windows-1252
    // bytes) through this, when the window has installed it.
    std::function<void(const std::string& titulo)> MudarTituloJanelaPrincipal;

    // The station binding closes the main window, which ends the program. It does so during
    // start-up, before the window was ever shown or activated, so nothing of the run has
    // happened yet (no printer was changed): start-up reads it instead of showing the window.
    bool JanelaPrincipalFechada = false;

  private:
    std::vector<std::string> parametros;
};

// The folder of the executable that runs this process, ending in "/".
std::string PastaDoExecutavel();

}  // namespace emitdav::data
