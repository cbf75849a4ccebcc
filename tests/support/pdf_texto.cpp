/*
 * Reads the first page of a PDF by running pdftotext -bbox on page 1 only, with its output sent to
 * standard output, and throws with pdftotext's error text when it exits with a non-zero status. It
 * then parses that output with two regular expressions. The first `<page>` tag gives the page
 * size, and each `<word>` element becomes one PalavraPdf, in the order pdftotext wrote them. Word
 * text is kept exactly as it appears between the tags, with no entity decoding. A page with no
 * size tag keeps a size of 0 by 0.
 */
#include "support/pdf_texto.h"

#include <regex>
#include <stdexcept>

#include "support/processo.h"

namespace emitdav::testes {

PaginaPdf LerPaginaPdf(const std::string& arquivo) {
    const ResultadoProcesso resultado =
        Executar("/usr/bin/pdftotext", {"-bbox", "-f", "1", "-l", "1", arquivo, "-"}, "/");
    if (resultado.status != 0) {
        throw std::runtime_error("pdftotext failed on " + arquivo + ": " + resultado.erros);
    }
    PaginaPdf pagina;
    const std::regex tamanho(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
    std::smatch achado;
    if (std::regex_search(resultado.saida, achado, tamanho)) {
        pagina.largura = std::stod(achado[1]);
        pagina.altura = std::stod(achado[2]);
    }
    const std::regex palavra(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(resultado.saida.begin(), resultado.saida.end(), palavra);
         it != std::sregex_iterator(); ++it) {
        pagina.palavras.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]),
                                   std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return pagina;
}

}  // namespace emitdav::testes
