#include "driver/executar_trabalho.h"

#include <string>

#include "data/data_module.h"
#include "data/parametros_impressao.h"
#include "data/texto.h"
#include "data/trava_relatorio.h"
#include "driver/emitir_layout.h"
#include "driver/emitir_texto.h"
#include "driver/estado_driver.h"
#include "driver/importacao_pedido.h"
#include "driver/main_window.h"

namespace emitdav::driver {
namespace {

void ImprimirLayout(const std::string& relatorio, std::int32_t numeroFormula) {
    // Every station imports into the same RELATORIO rows of this report name: the lock keeps
    // another station's run from mixing its rows into ours until our page is drawn.
    const data::TravaRelatorio trava(data::DM->SQLConnection2, relatorio);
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
