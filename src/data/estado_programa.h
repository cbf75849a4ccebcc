#pragma once

#include <string>

namespace emitdav::data {

// Values that the data module hands to the print driver; they live for the whole run and are
// touched only on the main thread.

// Folder of the running executable, ending in "/". TORVANEX.INI, CaminhoGDS.txt and the
// stations' work folders lie in it.
extern std::string PastaPrograma;

// The close request: once set it stays set, and the main window closes on it at its first
// activation, before any job.
extern bool EncerrarPrograma;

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
extern TDadosEstacao DadosEstacao;

// The folder of the executable that runs this process, ending in "/".
std::string PastaDoExecutavel();

// The command line as the program received it: parameters are bytes, numbered from 1, and a
// missing one is an empty text.
void DefinirLinhaComando(int argc, const char* const* argv);
int ParamCount();
std::string ParamStr(int indice);

// Upper-cased fifth parameter is "GERENCIMPRESSAO": print-manager mode.
bool ParametroGerenciador();

}  // namespace emitdav::data
