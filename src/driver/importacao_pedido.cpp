#include "driver/importacao_pedido.h"

#include <exception>

#include "data/mensagens.h"
#include "data/parametros_impressao.h"
#include "data/texto.h"
#include "driver/linhas_relatorio.h"

namespace emitdav::driver {
namespace {

// The report's rows of an earlier import go first. The report name is the program's own
// ("DAV" and a formula number), never text from outside.
void ApagarRelatorio(data::TDM& dm, const std::string& relatorio) {
    data::SqlQuery& consulta = dm.SQLQuery1;
    consulta.SQL = "delete from relatorio where relatorio = '" + relatorio + "'\r\n";
    try {
        consulta.ExecSQL();
    } catch (const std::exception&) {
        data::MostrarMensagem("Erro tentando executar: " + consulta.SQL);
    }
}

}  // namespace

void IncluirCampo(data::ClientDataSet& relatorios, const std::string& relatorio,
                  const std::string& campo, const std::string& conteudo, std::int32_t x,
                  std::int32_t y, const std::string& fonte, std::int32_t tamFonte) {
    relatorios.Append();
    relatorios.FieldByName("Relatorio").SetAsString(relatorio);
    relatorios.FieldByName("Campo").SetAsString(campo);
    relatorios.FieldByName("Conteudo").SetAsString(conteudo);
    relatorios.FieldByName("X").SetAsInteger(x);
    relatorios.FieldByName("Y").SetAsInteger(y);
    relatorios.FieldByName("Fonte").SetAsString(fonte);
    relatorios.FieldByName("TamFonte").SetAsInteger(tamFonte);
    relatorios.Post();
}

void ImportarPedido(data::TDM& dm, const data::TEstadoPrograma& estado,
                    const std::string& relatorio, std::int32_t numeroFormula) {
    dm.Relatorios.Close();
    ApagarRelatorio(dm, relatorio);
    dm.Relatorios.Open();

    const data::TParametrosImpressao& parametros = estado.ParametrosImpressao;
    const std::string arquivo =
        PastaTrabalho(estado) + NomeArquivoPedido(parametros.TipoDAV, numeroFormula);
    for (std::int32_t copia = 0; copia < parametros.QdeCopias; ++copia) {
        // Each copy reads the file from its start, as the counter application may still be
        // expecting it to be read.
        const std::vector<std::string> linhas = data::DividirLinhas(data::LerArquivo(arquivo));
        for (const LinhaRelatorio& linha : LinhasDaCopia(linhas, parametros, copia)) {
            IncluirCampo(dm.Relatorios, relatorio, linha.Campo, linha.Conteudo, linha.X, linha.Y,
                         linha.Fonte, linha.TamFonte);
        }
    }
}

}  // namespace emitdav::driver
