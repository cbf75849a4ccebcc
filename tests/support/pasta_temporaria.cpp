/*
 * Creates a unique temporary folder with mkdtemp and removes it with all its contents in the
 * destructor. Escrever writes byte files inside it, and LerTudo reads any file back whole.
 */
#include "support/pasta_temporaria.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace emitdav::testes {

PastaTemporaria::PastaTemporaria() {
    const std::string modelo = (std::filesystem::temp_directory_path() / "emitdav-XXXXXX").string();
    std::string nome = modelo;
    // mkdtemp overwrites the XXXXXX in place, so it is given a writable copy of the template.
    if (::mkdtemp(nome.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder from " + modelo);
    }
    // The trailing slash lets callers append file names directly.
    caminho = nome + "/";
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code ignorado;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(caminho, ignorado);
}

std::string PastaTemporaria::Escrever(const std::string& nome, const std::string& conteudo) const {
    const std::filesystem::path arquivo = caminho + nome;
    std::filesystem::create_directories(arquivo.parent_path());
    // Binary mode stops line endings from being translated.
    std::ofstream(arquivo, std::ios::binary) << conteudo;
    return arquivo.string();
}

std::string LerTudo(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

}  // namespace emitdav::testes
