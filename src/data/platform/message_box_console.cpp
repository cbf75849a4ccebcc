/*
 * Writes each message to stderr instead of showing a window: line breaks are normalized by
 * QuebrasDeLinhaLF, one final newline is added, and the stream is flushed at once.
 */
#include <cstdio>

#include "data/mensagens.h"

namespace emitdav::data {
namespace {

class MessageBoxConsoleImpl final : public MessageBox {
  public:
    void Show(const std::string& texto) override {
        const std::string linhas = QuebrasDeLinhaLF(texto) + '\n';
        std::fwrite(linhas.data(), 1, linhas.size(), stderr);
        std::fflush(stderr);
    }
};

}  // namespace

MessageBox& MessageBoxConsole() {
    static MessageBoxConsoleImpl caixa;
    return caixa;
}

}  // namespace emitdav::data
