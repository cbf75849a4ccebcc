/*
 * Prepares and queries the embedded Firebird databases for tests. CriarBancos runs the project's
 * setup script with bash inside the target folder and throws on a non-zero status. ExecutarSql
 * opens a new connection for each call, prepares and runs one statement, and returns its rows.
 */
#include "support/bancos_teste.h"

#include <stdexcept>

#include "support/processo.h"

namespace emitdav::testes {

void CriarBancos(const std::string& pasta, bool demo) {
    std::vector<std::string> argumentos = {EMITDAV_FONTES "/tools/criar_bancos.sh", pasta};
    if (demo) {
        argumentos.push_back("--demo");
    }
    const ResultadoProcesso resultado = Executar("/bin/bash", argumentos, pasta);
    if (resultado.status != 0) {
        // The message carries the script's error output and then its standard output.
        throw std::runtime_error("criar_bancos.sh failed: " + resultado.erros + resultado.saida);
    }
}

std::vector<data::SqlRow> ExecutarSql(const std::string& banco, const std::string& sql,
                                      const std::vector<data::SqlValue>& parametros, int dialeto) {
    // The dialect is passed through so callers can run statements under dialect 1 as well as the
    // default 3.
    const auto sessao = data::SqlDriverFirebird().Connect({.Database = banco,
                                                           .UserName = "sysdba",
                                                           .Password = "palomerix",
                                                           .SqlDialect = dialeto,
                                                           .VendorLib = "libfbclient.so.2"});
    return sessao->Prepare(sql)->Execute(parametros).Rows;
}

}  // namespace emitdav::testes
