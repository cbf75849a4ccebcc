#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "driver/printing_surface.h"

namespace emitdav::driver {

// The CUPS print system as libcups finds it (CUPS_SERVER, client.conf): its destinations are the
// installed printers, the user's default is the one lpoptions names (else the server's), and
// each document is one PDF job. libcups is loaded when the surface is first used; a system
// without it fails that use with ErroImpressora.
std::unique_ptr<PrintingSurface> CriarImpressorasCups();

// One PDF job on the CUPS queue `impressora` (UTF-8), from its creation until its document has
// reached the server whole. A job that fails on the way, or goes away before Concluir, is
// cancelled before its document is closed, so no part of it is ever printed. One job at a time,
// on the thread that created it; failures throw ErroImpressora.
class TrabalhoCups {
  public:
    TrabalhoCups(const std::string& impressora, const std::string& titulo);
    ~TrabalhoCups();
    TrabalhoCups(const TrabalhoCups&) = delete;
    TrabalhoCups& operator=(const TrabalhoCups&) = delete;

    // The job's number on the server.
    int Numero() const { return numero; }

    // Sends the next part of the document.
    void Escrever(const char* dados, std::size_t tamanho);

    // Closes the document: the job is then the server's to print.
    void Concluir();

  private:
    // Cancels the job, closes its document when it is still open (`documentoAberto`) and
    // forgets it; Falhar then throws with the reason libcups gave.
    [[noreturn]] void Falhar(bool documentoAberto);
    void Abandonar(bool documentoAberto) noexcept;
    void Esquecer() noexcept;

    std::string impressora;
    int numero = 0;
    bool concluido = false;
};

// Cancels the job whose document is on its way to the server, if there is one. Safe on any
// thread while the job's own thread is sending it: for a run ended early, whose half-sent job
// must not stay behind on the server. Never fails.
void CancelarTrabalhoCupsEmEnvio() noexcept;

}  // namespace emitdav::driver
