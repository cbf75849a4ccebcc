#pragma once

#include <memory>
#include <string>

#include "data/sql_connection.h"

namespace emitdav::data {

// RELATORIO is shared by every station and a report's name says only which document it is
// ("DAV3", "DAV-1"), so two stations printing the same document at once would import into and
// print from the same rows. A run holds the report's lock from the import of its rows until they
// are printed, and runs of the same report follow one another across stations.
//
// The lock is the report's row in TRAVA_RELATORIO, locked (select ... with lock) in a
// transaction of its own on the interface database. That transaction is never committed, so the
// lock goes when the run lets it go or ends in any way, a lost connection included, and the next
// run waits for it at most for the connection's time limit. The table and the report's row are
// made on first use, so a database made before the lock existed needs no set-up.
class TravaRelatorio {
  public:
    // Waits for and takes the lock of `relatorio`; throws SqlError when the database fails or
    // another run held the lock for the whole time limit. Keeps the connection open meanwhile.
    TravaRelatorio(SqlConnection& conexao, const std::string& relatorio);
    ~TravaRelatorio();
    TravaRelatorio(const TravaRelatorio&) = delete;
    TravaRelatorio& operator=(const TravaRelatorio&) = delete;

  private:
    SqlConnectionUse uso;
    std::unique_ptr<SqlTransaction> transacao;
};

}  // namespace emitdav::data
