#include "data/data_module.h"

#include "data/estado_programa.h"
#include "data/parametros_impressao.h"

namespace emitdav::data {

TDM* DM = nullptr;

void TDM::DataModuleCreate() {
    LerParametrosImpressao();
    if (ParametroGerenciador()) {
        // The print manager names the printer for every kind of document; no station is bound.
        DadosEstacao.CaminhoOM = ParamStr(4);
        DadosEstacao.CaminhoCQ = ParamStr(4);
        DadosEstacao.CaminhoRequisicao = ParamStr(4);
    }
}

}  // namespace emitdav::data
