/*
 * Reads the stored layout rows of one report from RELATORIO and hands them to the page drawer. The
 * dataset is opened with the report's statement, copied whole into memory in CAMPO order, then
 * closed again after drawing.
 */
#include "driver/emitir_layout.h"

#include <vector>

#include "data/data_module.h"
#include "driver/linhas_relatorio.h"
#include "driver/pagina_layout.h"

namespace emitdav::driver {
namespace {

std::vector<LinhaRelatorio> LinhasDoRelatorio(data::ClientDataSet& relatorios) {
    std::vector<LinhaRelatorio> linhas;
    // First rewinds the cursor, so every row of the report is copied in dataset order whatever an
    // earlier reader left.
    for (relatorios.First(); !relatorios.Eof(); relatorios.Next()) {
        linhas.push_back(
            {relatorios.FieldByName("Campo").AsString(),
             relatorios.FieldByName("Conteudo").AsString(), relatorios.FieldByName("X").AsInteger(),
             relatorios.FieldByName("Y").AsInteger(), relatorios.FieldByName("Fonte").AsString(),
             relatorios.FieldByName("TamFonte").AsInteger()});
    }
    return linhas;
}

}  // namespace

void EmitirLayout(data::TDM& dm, const std::string& relatorio,
                  const data::TParametrosImpressao& parametros) {
    dm.Relatorios.Close();
    // The report's name travels as a parameter: the statement stays the same for every report.
    dm.SQLDS_Relatorio.CommandText =
        "select RELATORIO, CAMPO, CONTEUDO, X, Y, ALTURA, COMPRIMENTO, FONTE, TAMFONTE, NEGRITO, "
        "CORFONTE, DATABASENAME, TABELA, DATASOURCE, FIELDNAME from RELATORIO where RELATORIO = ? "
        "ORDER BY CAMPO";
    dm.SQLDS_Relatorio.Params = {relatorio};
    dm.Relatorios.Open();
    // Rows are copied out before drawing starts, so a failing field lookup is raised before any
    // page exists.
    const std::vector<LinhaRelatorio> linhas = LinhasDoRelatorio(dm.Relatorios);
    DesenharPaginaLayout(relatorio, linhas, parametros);
    dm.Relatorios.Close();
}

}  // namespace emitdav::driver
