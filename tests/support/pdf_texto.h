#pragma once

#include <string>
#include <vector>

namespace emitdav::testes {

// One word of a PDF page as pdftotext -bbox places it, in points from the page's top-left corner.
struct PalavraPdf {
    std::string texto;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The first page of a PDF file: its size in points and its words.
struct PaginaPdf {
    double largura = 0, altura = 0;
    std::vector<PalavraPdf> palavras;
};

// Reads the first page of `arquivo` with pdftotext (poppler-utils); throws when it cannot.
PaginaPdf LerPaginaPdf(const std::string& arquivo);

}  // namespace emitdav::testes
