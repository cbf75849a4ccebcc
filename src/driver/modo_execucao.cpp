#include "driver/modo_execucao.h"

#include "data/erros.h"
#include "data/numeros.h"
#include "data/texto.h"

namespace emitdav::driver {

using data::MaiusculasAZ;

bool ParametroModoOM(std::string_view primeiro) {
    return MaiusculasAZ(primeiro.substr(0, 2)) == "OM";
}

bool ParametroModoCQ(std::string_view primeiro) {
    return MaiusculasAZ(primeiro.substr(0, 2)) == "CQ";
}

bool ParametroManual(std::string_view primeiro) {
    return MaiusculasAZ(primeiro) == "MANUAL";
}

bool ParametroRevenda(std::string_view primeiro) {
    constexpr std::string_view kArquivoRevenda = "PEDITENS.TXT";
    return primeiro.size() >= kArquivoRevenda.size() &&
           MaiusculasAZ(primeiro.substr(primeiro.size() - kArquivoRevenda.size())) ==
               kArquivoRevenda;
}

std::int32_t ParametroNumeroFormula(std::string_view primeiro) {
    try {
        return data::ConverterInteiro(primeiro);
    } catch (const data::ErroConversao&) {
        return -1;
    }
}

}  // namespace emitdav::driver
