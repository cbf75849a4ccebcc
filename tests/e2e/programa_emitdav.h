#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/pasta_temporaria.h"
#include "support/processo.h"

namespace emitdav::testes {

// A program folder of its own for one whole-program test: the built emitdav copied into a
// temporary folder, beside whatever files the test writes there (TORVANEX.INI, orders, ...).
class ProgramaEmitdav {
  public:
    ProgramaEmitdav();

    const std::string& Pasta() const { return pasta.Caminho(); }
    std::string Escrever(const std::string& nome, const std::string& conteudo) const {
        return pasta.Escrever(nome, conteudo);
    }

    // Runs emitdav headless in its folder with `argumentos`; `ambiente` adds to or changes the
    // environment of the run. The run never touches the machine's printers: its printers are the
    // folder printers under "impressoras" in the program folder (none unless the test makes
    // them), and HOME is the program folder, with the reporter's log under its .local/share.
    ResultadoProcesso Executar(const std::vector<std::string>& argumentos,
                               const std::map<std::string, std::string>& ambiente = {}) const;

    // Starts the same run without waiting for it.
    ProcessoFilho Iniciar(const std::vector<std::string>& argumentos,
                          const std::map<std::string, std::string>& ambiente = {}) const;

  private:
    PastaTemporaria pasta;
};

// One line of TORVANEX.INI: the name padded with dots to a colon in column 48, a blank, the
// value, CR LF.
std::string LinhaIni(const std::string& rotulo, const std::string& valor);

// TORVANEX.INI of the text model: a run prints its order file once ("Pedido.txt" of the station's
// work folder, or the second parameter in print-manager mode).
std::string IniModeloTexto();

}  // namespace emitdav::testes
