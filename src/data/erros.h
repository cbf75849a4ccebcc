#pragma once

#include <stdexcept>
#include <string>

namespace emitdav::data {

// A text that does not convert to a number; the message is the number parser's own wording,
// with the offending text (Windows-1252) shown as UTF-8.
class ErroConversao : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file that exists but cannot be opened or read; the message names the path and the reason.
class ErroEntradaSaida : public std::runtime_error {
  public:
    ErroEntradaSaida(const std::string& caminho, int codigoErro);
};

}  // namespace emitdav::data
