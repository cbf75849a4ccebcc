#include "data/trava_relatorio.h"

namespace emitdav::data {
namespace {

constexpr char kTravar[] = "select RELATORIO from TRAVA_RELATORIO where RELATORIO = ? with lock";

// The table of the locks: one row per report name that was ever printed.
std::unique_ptr<SqlStatement> PrepararTrava(SqlSession& sessao) {
    try {
        return sessao.Prepare(kTravar);
    } catch (const SqlError&) {
        // A database made before the lock existed. Another station may be making the table at
        // the same moment: whichever fails, the second prepare says whether it is there now.
        try {
            sessao
                .Prepare(
                    "create table TRAVA_RELATORIO (RELATORIO varchar(30) not null primary key)")
                ->Execute({});
        } catch (const SqlError&) {
        }
        return sessao.Prepare(kTravar);
    }
}

// The lock's transaction waits for the holder at most for the time limit, and then the server
// says only "deadlock / update conflicts with concurrent update" (the holder never commits, so
// that is the only way to meet a conflict here).
std::string FalhaAoTravar(const std::string& relatorio, const std::string& mensagem,
                          int limiteSegundos) {
    const bool esperou = mensagem.find("concurrent update") != std::string::npos ||
                         mensagem.find("lock time-out") != std::string::npos;
    return (esperou ? "Another run kept the report " + relatorio +
                          " locked for longer than the time limit (" +
                          std::to_string(limiteSegundos) + " seconds)."
                    : "The report " + relatorio + " could not be locked for this run.") +
           "\n" + mensagem;
}

}  // namespace

TravaRelatorio::TravaRelatorio(SqlConnection& conexao, const std::string& relatorio)
    : uso(conexao) {
    SqlSession& sessao = uso.Session();
    const std::unique_ptr<SqlStatement> travar = PrepararTrava(sessao);
    transacao = sessao.BeginTransaction();
    std::string falhaAoIncluir;
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        try {
            if (!travar->ExecuteIn(*transacao, {relatorio}).Rows.empty()) {
                return;
            }
        } catch (const SqlError& erro) {
            throw SqlError(FalhaAoTravar(relatorio, erro.what(), conexao.Params.TimeoutSeconds));
        }
        // The report's first run: its row is committed at once so that every station locks the
        // same one. A station doing the same at this moment makes the insert fail on the key,
        // and the row is there all the same.
        try {
            sessao.Prepare("insert into TRAVA_RELATORIO (RELATORIO) values (?)")
                ->Execute({relatorio});
        } catch (const SqlError& erro) {
            falhaAoIncluir = erro.what();
        }
    }
    throw SqlError(FalhaAoTravar(relatorio, falhaAoIncluir, conexao.Params.TimeoutSeconds));
}

TravaRelatorio::~TravaRelatorio() {
    // Rolled back, not committed: the lock itself changed nothing.
    transacao.reset();
}

}  // namespace emitdav::data
