/*
 * Runs a print job. The default-printer guard is created on the first printer choice and lives as
 * long as the job object. The job picks the text model or the layout model from the run mode and
 * DAV settings; layout jobs import the order into RELATORIO under a report lock and print from it.
 */
#include "driver/executar_trabalho.h"

#include <string>

#include "data/texto.h"
#include "data/trava_relatorio.h"
#include "driver/emitir_layout.h"
#include "driver/emitir_texto.h"
#include "driver/importacao_pedido.h"

namespace emitdav::driver {
namespace {

void ImprimirLayout(data::TDM& dm, const Execucao& execucao, const std::string& relatorio,
                    std::int32_t numeroFormula) {
    // Every station imports into the same RELATORIO rows of this report name: the lock keeps
    // another station's run from mixing its rows into ours until our page is drawn.
    const data::TravaRelatorio trava(dm.SQLConnection2, relatorio);
    ImportarPedido(dm, execucao, relatorio, numeroFormula);
    EmitirLayout(dm, relatorio, execucao.ParametrosImpressao);
}

}  // namespace

TrabalhoImpressao::TrabalhoImpressao(Execucao& execucao, data::TDM& dm, RegistroPadrao registro)
    : execucao(execucao), dm(dm), registro(std::move(registro)) {}

bool TrabalhoImpressao::EscolherImpressora() {
    if (!impressoraPadrao) {
        impressoraPadrao.emplace(registro);
    }
    driver::EscolherImpressora(execucao);
    // The printer choice reports a close request only through EncerrarPrograma, read back here.
    return !execucao.EncerrarPrograma;
}

void TrabalhoImpressao::ExecutarTrabalho() {
    const data::TParametrosImpressao& parametros = execucao.ParametrosImpressao;
    const bool formulas = data::MaiusculasAZ(parametros.TipoDAV) == "FORMULAS";
    const bool largo = data::MaiusculasAZ(parametros.ModeloDAV) == "LARGO";
    // OM and CQ always use text, and so does any ModeloDAV other than LARGO. With LARGO, TipoDAV
    // FORMULAS and formula 3 prints report DAV3; any other type prints report DAV with -1, the
    // whole order.
    if (execucao.ModoOM || execucao.ModoCQ || !largo) {
        EmitirTexto(execucao);
    } else if (formulas) {
        ImprimirLayout(dm, execucao, "DAV" + std::to_string(execucao.NumeroFormula),
                       execucao.NumeroFormula);
    } else {
        ImprimirLayout(dm, execucao, "DAV", -1);
    }
    // Not reached when a model throws, so a failed job leaves ExecucaoConcluida false.
    execucao.ExecucaoConcluida = true;
}

}  // namespace emitdav::driver
