#pragma once

#include <sys/types.h>

#include <string>

#include "support/pasta_temporaria.h"

namespace emitdav::testes {

// A port on 127.0.0.1 that nobody listens on at this moment.
int PortaLivre();

// A Firebird server of its own on 127.0.0.1 and a free port: its configuration, aliases,
// security database (SYSDBA's password "palomerix") and lock folder live in a temporary folder,
// so it neither needs nor touches the system's Firebird service. The aliases are the Windows
// paths that the program sends to a central server; they point at the databases of
// `pastaBancos`. Stopped (killed if need be) when the object goes.
class ServidorFirebird {
  public:
    explicit ServidorFirebird(const std::string& pastaBancos);
    ~ServidorFirebird();
    ServidorFirebird(const ServidorFirebird&) = delete;
    ServidorFirebird& operator=(const ServidorFirebird&) = delete;

    // The server's address as TORVANEX.INI names a central server.
    std::string Endereco() const;
    // The database strings of the two databases through this server.
    std::string BancoDados() const;
    std::string BancoInterface() const;

    // Freezes the server (SIGSTOP) and lets it go on (SIGCONT): a server that stops answering.
    void Congelar() const;
    void Descongelar() const;

  private:
    void Parar();

    PastaTemporaria pasta;
    int porta;
    pid_t processo = -1;
};

}  // namespace emitdav::testes
