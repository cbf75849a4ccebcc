#pragma once

#include <string>
#include <vector>

#include "data/sql_driver.h"

namespace emitdav::testes {

// Creates the two embedded databases of a program folder (dados/torvanex.bd and
// Interfac/torvanex.bd) with the project's setup script; `demo` adds the demo rows. Throws when
// the script fails.
void CriarBancos(const std::string& pasta, bool demo = false);

// Runs one statement on the embedded database file `banco` in its own connection, which is
// closed again before returning (the embedded engine lets one process at a time open a file).
// Returns the rows of a SELECT.
std::vector<data::SqlRow> ExecutarSql(const std::string& banco, const std::string& sql,
                                      const std::vector<data::SqlValue>& parametros = {},
                                      int dialeto = 3);

}  // namespace emitdav::testes
