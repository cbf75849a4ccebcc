/*
 * Byte-level text helpers: upper-casing of ASCII letters only, truncation, line splitting, and
 * whole-file reading through POSIX open and read, with failures reported as ErroEntradaSaida
 * carrying errno.
 */
#include "data/texto.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "data/erros.h"

namespace emitdav::data {

std::string MaiusculasAZ(std::string_view texto) {
    std::string resultado(texto);
    for (char& c : resultado) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return resultado;
}

std::string Cortar(std::string_view texto, std::size_t limite) {
    // substr clamps the count, so a limit past the end gives back the whole text, e.g. "abc" with
    // 10 gives "abc".
    return std::string(texto.substr(0, limite));
}

std::vector<std::string> DividirLinhas(std::string_view conteudo) {
    std::vector<std::string> linhas;
    std::size_t inicio = 0;
    while (inicio < conteudo.size()) {
        std::size_t fim = conteudo.find_first_of("\r\n", inicio);
        if (fim == std::string_view::npos) {
            fim = conteudo.size();
        }
        linhas.emplace_back(conteudo.substr(inicio, fim - inicio));
        // Only a CR directly followed by LF skips two bytes; "a\r\rb" gives "a", "", "b", since
        // each lone CR ends its own line.
        const bool crLf =
            fim + 1 < conteudo.size() && conteudo[fim] == '\r' && conteudo[fim + 1] == '\n';
        inicio = fim + (crLf ? 2 : 1);
    }
    return linhas;
}

std::string LerArquivo(const std::string& caminho) {
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ErroEntradaSaida(caminho, errno);
    }
    std::string conteudo;
    char bloco[65536];
    for (;;) {
        const ssize_t lidos = ::read(fd, bloco, sizeof bloco);
        // A read interrupted by a signal is retried rather than treated as an error.
        if (lidos < 0 && errno == EINTR) {
            continue;
        }
        if (lidos < 0) {
            // errno is copied before close, which may change it.
            const int codigo = errno;
            ::close(fd);
            throw ErroEntradaSaida(caminho, codigo);
        }
        if (lidos == 0) {
            break;
        }
        conteudo.append(bloco, static_cast<std::size_t>(lidos));
    }
    ::close(fd);
    return conteudo;
}

}  // namespace emitdav::data
