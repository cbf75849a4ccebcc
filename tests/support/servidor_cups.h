#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/pasta_temporaria.h"

namespace emitdav::testes {

// A private CUPS server for one test, started by the constructor and stopped by the destructor:
// its configuration, spool, cache, state and log folders and its Unix socket lie in a temporary
// folder, nothing listens on the network, and its queues print into files (FileDevice) through a
// PPD whose only filter passes the PDF through. Run as root, it runs its filters as "lp".
class ServidorCups {
  public:
    ServidorCups();
    ~ServidorCups();
    ServidorCups(const ServidorCups&) = delete;
    ServidorCups& operator=(const ServidorCups&) = delete;

    // The environment of a client of this server: CUPS_SERVER names its socket, HOME and
    // CUPS_SERVERROOT are private folders (so lpoptions and client.conf are the test's own), and
    // LPDEST and PRINTER are removed (an empty value removes a variable).
    const std::map<std::string, std::string>& Ambiente() const { return ambiente; }

    // Adds and enables the queue `nome`, printing into ArquivoSaida(nome); its PPD states
    // `resolucao` ("600dpi", "600x300dpi") as DefaultResolution, or none when empty, and A4 pages.
    void AdicionarFila(const std::string& nome, const std::string& resolucao = "600dpi");

    // Makes `nome` the server's default destination (lpadmin -d).
    void DefinirPadraoServidor(const std::string& nome);

    // The default destination as a client of this server sees it (lpstat -d), or "" for none.
    std::string PadraoCliente() const;

    // The file a queue prints into; each job replaces it.
    std::string ArquivoSaida(const std::string& fila) const;

    // Waits (up to 30 seconds) until no job is pending and returns whether ArquivoSaida(fila)
    // then holds a document.
    bool EsperarTrabalhos(const std::string& fila) const;

  private:
    std::string Comando(const std::string& programa, const std::vector<std::string>& argumentos,
                        bool exigirSucesso = true) const;

    PastaTemporaria pasta;
    std::map<std::string, std::string> ambiente;
    pid_t cupsd = -1;
};

}  // namespace emitdav::testes
