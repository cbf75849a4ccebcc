#pragma once

#include <cstdint>
#include <string>

#include "data/data_module.h"
#include "data/estado_programa.h"

namespace emitdav::driver {

// Replaces the RELATORIO rows of report `relatorio` with the layout rows of the order file of
// `numeroFormula` (-1: the whole order) in the run's station folder, QdeCopias copies one below the
// other, each row written through to the database as it is posted. A delete that fails is shown and
// the import goes on; an order file that cannot be read throws ErroEntradaSaida (the report is then
// empty).
void ImportarPedido(data::TDM& dm, const data::TEstadoPrograma& estado,
                    const std::string& relatorio, std::int32_t numeroFormula);

// Appends one row to the report and posts it.
void IncluirCampo(data::ClientDataSet& relatorios, const std::string& relatorio,
                  const std::string& campo, const std::string& conteudo, std::int32_t x,
                  std::int32_t y, const std::string& fonte, std::int32_t tamFonte);

}  // namespace emitdav::driver
