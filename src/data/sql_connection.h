#pragma once

#include <memory>
#include <string>

#include "data/sql_driver.h"

namespace emitdav::data {

// A connection to one database. Its parameters are set while it is closed; it opens when the
// first dataset or statement needs it and closes when the last one lets it go, so the program
// never holds a database open between uses.
class SqlConnection {
  public:
    SqlConnection(std::string connectionName, SqlConnectionParams params)
        : ConnectionName(std::move(connectionName)), Params(std::move(params)) {}
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    std::string ConnectionName;
    SqlConnectionParams Params;

    bool Connected() const { return session != nullptr; }

    // Disconnects. Throws SqlError while a dataset or statement still uses the connection.
    void Close();

    // Takes the connection for one user (an open dataset, a running statement), connecting
    // with the current parameters when nobody holds it; throws SqlError when it cannot
    // connect. Every Acquire is matched by one Release.
    SqlSession& Acquire();
    void Release();

  private:
    std::unique_ptr<SqlSession> session;
    int users = 0;
};

// Holds a connection for the lifetime of a scope.
class SqlConnectionUse {
  public:
    explicit SqlConnectionUse(SqlConnection& connection)
        : connection(connection), session(connection.Acquire()) {}
    ~SqlConnectionUse() { connection.Release(); }
    SqlConnectionUse(const SqlConnectionUse&) = delete;
    SqlConnectionUse& operator=(const SqlConnectionUse&) = delete;

    SqlSession& Session() { return session; }

  private:
    SqlConnection& connection;
    SqlSession& session;
};

}  // namespace emitdav::data
