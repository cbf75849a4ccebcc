#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace emitdav::data {

// Upper-cases the letters a to z only; every other byte, accented letters included, stays as it
// is. This is how the driver compares modes, labels and printer names.
std::string MaiusculasAZ(std::string_view texto);

// The first `limite` characters (bytes) of a text: longer values are cut, never rejected.
std::string Cortar(std::string_view texto, std::size_t limite);

// Splits the bytes of a text file into lines: a line ends at LF, at CR LF, or at a CR alone (files
// written with old Mac line ends lose no text). A last line without a line end counts; a final
// line end does not add an empty line.
std::vector<std::string> DividirLinhas(std::string_view conteudo);

// Reads a whole file as bytes; throws ErroEntradaSaida naming the path when it cannot be read.
std::string LerArquivo(const std::string& caminho);

}  // namespace emitdav::data
