#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace emitdav::data {

// The database server as the SQL client sees it: sessions that prepare and run statements. The
// real one talks to Firebird through its client library; unit tests put an in-memory fake in
// its place.

// A column value or a statement parameter: null, a whole number, or text (Windows-1252 bytes).
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

// Any error of the server, the client library or a statement; the message is the client's own.
class SqlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where and how a session connects.
struct SqlConnectionParams {
    // "server:path" (optionally "server/port:path") for a server; a plain file path opens the
    // database with the client library's embedded engine.
    std::string Database;
    std::string UserName;
    std::string Password;
    int SqlDialect = 3;
    // The file of the client library to load.
    std::string VendorLib;
    // Longest wait, in seconds, for the server to answer a call or for a lock that another
    // transaction holds; reaching it fails the call with a message that says so.
    int TimeoutSeconds = 30;
};

// What running a statement gave: its rows (all of them, in the server's order) and, for
// INSERT, UPDATE and DELETE, the number of rows it changed.
struct SqlResult {
    std::vector<SqlRow> Rows;
    std::int64_t RowsAffected = 0;
};

// A transaction of its own, for locks held across several statements of its session. It never
// commits: it is rolled back when it goes, so whatever it changed is never written.
class SqlTransaction {
  public:
    virtual ~SqlTransaction() = default;
};

// One prepared statement; valid while its session lives.
class SqlStatement {
  public:
    virtual ~SqlStatement() = default;
    // Column names of the result as the server gives them (upper case); empty when the
    // statement returns no rows.
    virtual const std::vector<std::string>& Columns() const = 0;
    // Runs the statement with one value per parameter marker, in its own transaction, which
    // commits when it succeeds. Throws SqlError.
    virtual SqlResult Execute(const std::vector<SqlValue>& params) = 0;
    // Runs the statement inside `transaction`, which stays open. Throws SqlError.
    virtual SqlResult ExecuteIn(SqlTransaction& transaction,
                                const std::vector<SqlValue>& params) = 0;
};

// One open connection to a database.
class SqlSession {
  public:
    virtual ~SqlSession() = default;
    // Throws SqlError when the server rejects the statement.
    virtual std::unique_ptr<SqlStatement> Prepare(const std::string& sql) = 0;
    // Begins a transaction for statements run with ExecuteIn; it must go before its session.
    virtual std::unique_ptr<SqlTransaction> BeginTransaction() = 0;
};

class SqlDriver {
  public:
    virtual ~SqlDriver() = default;
    // Throws SqlError when the library cannot be loaded or the database cannot be opened.
    virtual std::unique_ptr<SqlSession> Connect(const SqlConnectionParams& params) = 0;
};

// The Firebird driver: the client library is loaded at run time from `VendorLib`.
SqlDriver& SqlDriverFirebird();

// The driver that connections use: Firebird unless a test installs another (not owned;
// nullptr restores Firebird).
void SetSqlDriver(SqlDriver* driver);
SqlDriver& CurrentSqlDriver();

}  // namespace emitdav::data
