#include "driver/impressora_padrao.h"

namespace emitdav::driver {

// Until the printing surface exists the run keeps whatever default printer the user has.

void DefinirImpressoraPadrao(const std::string&, bool) {}

std::string ObterImpressoraPadrao() {
    return {};
}

void EscolherImpressora() {}

}  // namespace emitdav::driver
