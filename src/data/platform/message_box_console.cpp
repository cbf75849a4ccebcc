#include <algorithm>
#include <cstdio>

#include "data/mensagens.h"

namespace emitdav::data {
namespace {

class MessageBoxConsoleImpl final : public MessageBox {
  public:
    void Show(const std::string& texto) override {
        std::string linhas = texto;
        std::replace(linhas.begin(), linhas.end(), '\r', '\n');
        linhas += '\n';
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
