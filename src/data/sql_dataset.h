#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/sql_connection.h"

namespace emitdav::data {

// A query: the SELECT statement that a cached dataset reads its rows through, with one value
// per parameter marker of the text. Both are set while the dataset over it is closed.
struct SqlDataSet {
    SqlConnection* SQLConnection = nullptr;
    std::string CommandText;
    std::vector<SqlValue> Params;
};

// A statement run at once, outside any dataset (a DELETE, for example).
class SqlQuery {
  public:
    explicit SqlQuery(SqlConnection& connection) : SQLConnection(&connection) {}

    SqlConnection* SQLConnection;
    std::string SQL;

    // Runs `SQL` on its own transaction, which commits when it succeeds; returns the number of
    // rows it changed. Throws SqlError with the client's message.
    std::int64_t ExecSQL();
};

}  // namespace emitdav::data
