/*
 * Reads the first command-line parameter and sets the run's modes on Execucao from it. The
 * predicates each test a prefix, a suffix or the whole upper-cased text. DefinirModoExecucao
 * applies them in a fixed order: it first picks OM or CQ, and the requisition path with it, and
 * then picks one of MANUAL, a resale file or a formula number. Because these are separate checks,
 * "OMPEDITENS.TXT" sets both ModoOM and the "REVENDA" DAV type.
 */
#include "driver/modo_execucao.h"

#include "data/erros.h"
#include "data/numeros.h"
#include "data/texto.h"

namespace emitdav::driver {

using data::MaiusculasAZ;

bool ParametroModoOM(std::string_view primeiro) {
    // A parameter shorter than two characters is compared whole, so "O" alone never matches.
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
        // A parameter that is not an integer gives the same -1 as no parameter at all.
        return -1;
    }
}

void DefinirModoExecucao(Execucao& execucao) {
    execucao.ModoGerenciador = execucao.ParametroGerenciador();
    if (execucao.ParamCount() == 0) {
        execucao.NumeroFormula = -1;
        return;
    }
    const std::string primeiro = execucao.ParamStr(1);
    // OM is checked first, so at most one of ModoOM and ModoCQ is set, and the requisition path is
    // copied from the station's OM or CQ path.
    if (ParametroModoOM(primeiro)) {
        execucao.ModoOM = true;
        execucao.DadosEstacao.CaminhoRequisicao = execucao.DadosEstacao.CaminhoOM;
    } else if (ParametroModoCQ(primeiro)) {
        execucao.ModoCQ = true;
        execucao.DadosEstacao.CaminhoRequisicao = execucao.DadosEstacao.CaminhoCQ;
    }
    if (ParametroManual(primeiro)) {
        execucao.ModoManual = true;
    } else if (ParametroRevenda(primeiro)) {
        execucao.ParametrosImpressao.TipoDAV = "REVENDA";
    } else if (!execucao.ModoOM && !execucao.ModoCQ) {
        execucao.NumeroFormula = ParametroNumeroFormula(primeiro);
    }
}

}  // namespace emitdav::driver
