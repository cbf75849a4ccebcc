// libFuzzer target of the order reader: a TORVANEX.INI, a NUL byte, then an order file (without
// the NUL, the whole input is the order and the settings are zero). Every copy of the order
// turns into rows without a fault: at most one row per line, plus the fiscal header's three.
//
//   bash scripts/fuzz.sh order_file_fuzz 600

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/erros.h"
#include "data/parametros_impressao.h"
#include "data/texto.h"
#include "driver/linhas_relatorio.h"

using namespace emitdav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view order(reinterpret_cast<const char*>(data), size);
    data::TParametrosImpressao parameters;
    parameters.QdeCopias = 1;
    if (const std::size_t end = order.find('\0'); end != std::string_view::npos) {
        try {
            data::AplicarConfiguracao(order.substr(0, end), parameters);
        } catch (const data::ErroConversao&) {
            return 0;  // the run ends before any order is read
        }
        order.remove_prefix(end + 1);
    }
    const std::vector<std::string> lines = data::DividirLinhas(order);
    // The copies differ only in their offset: the first few show every path.
    for (std::int32_t copy = 0; copy < std::min(parameters.QdeCopias, 3); ++copy) {
        const auto rows = driver::LinhasDaCopia(lines, parameters, copy);
        if (rows.size() > lines.size() + 3) {
            std::abort();
        }
    }
    return 0;
}
