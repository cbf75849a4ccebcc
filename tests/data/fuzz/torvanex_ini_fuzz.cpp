// libFuzzer target of the TORVANEX.INI reader: any bytes as the file's content apply without a
// fault; a value that does not convert fails with ErroConversao only, the reader's one failure.
//
//   bash scripts/fuzz.sh torvanex_ini_fuzz 600

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/erros.h"
#include "data/parametros_impressao.h"

using namespace emitdav::data;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    TParametrosImpressao parameters;
    try {
        AplicarConfiguracao(content, parameters);
    } catch (const ErroConversao&) {
    }
    for (const char separator : {'.', ','}) {
        try {
            ConverterReal(content, separator);
        } catch (const ErroConversao&) {
        }
    }
    return 0;
}
