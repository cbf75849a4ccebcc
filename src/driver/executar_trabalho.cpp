#include "driver/executar_trabalho.h"

#include <string>

#include "data/parametros_impressao.h"
#include "data/texto.h"
#include "driver/emitir_layout.h"
#include "driver/emitir_texto.h"
#include "driver/estado_driver.h"
#include "driver/importacao_pedido.h"
#include "driver/main_window.h"

namespace emitdav::driver {
namespace {

void ImprimirLayout(const std::string& relatorio, std::int32_t numeroFormula) {
    ImportarPedido(relatorio, numeroFormula);
    EmitirLayout(relatorio);
}

}  // namespace

void ExecutarTrabalho() {
    const bool formulas = data::MaiusculasAZ(data::ParametrosImpressao.TipoDAV) == "FORMULAS";
    const bool largo = data::MaiusculasAZ(data::ParametrosImpressao.ModeloDAV) == "LARGO";
    if (ModoOM || ModoCQ || !largo) {
        EmitirTexto();
    } else if (formulas) {
        ImprimirLayout("DAV" + std::to_string(NumeroFormula), NumeroFormula);
    } else {
        ImprimirLayout("DAV", -1);
    }
    ExecucaoConcluida = true;
    Form1->Close();
}

}  // namespace emitdav::driver
