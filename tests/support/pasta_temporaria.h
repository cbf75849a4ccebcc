#pragma once

#include <string>

namespace emitdav::testes {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class PastaTemporaria {
  public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    // The folder's path, ending in "/".
    const std::string& Caminho() const { return caminho; }

    // Writes `conteudo` (bytes) to the file `nome` inside the folder, creating subfolders.
    std::string Escrever(const std::string& nome, const std::string& conteudo) const;

  private:
    std::string caminho;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string LerTudo(const std::string& caminho);

}  // namespace emitdav::testes
