/*
 * Routes connections to the installed driver or to Firebird, and opens a session on the first
 * Acquire while counting users, so the last Release drops the session and Close refuses while any
 * remain.
 */
#include "data/sql_connection.h"

namespace emitdav::data {
namespace {
SqlDriver* installedDriver = nullptr;
}

void SetSqlDriver(SqlDriver* driver) {
    installedDriver = driver;
}

SqlDriver& CurrentSqlDriver() {
    return installedDriver ? *installedDriver : SqlDriverFirebird();
}

void SqlConnection::Close() {
    if (users > 0) {
        throw SqlError("Cannot close connection " + ConnectionName + " while it is in use");
    }
    session.reset();
}

SqlSession& SqlConnection::Acquire() {
    if (!session) {
        session = CurrentSqlDriver().Connect(Params);
    }
    ++users;
    return *session;
}

void SqlConnection::Release() {
    // A Release at zero users does nothing.
    if (users > 0 && --users == 0) {
        session.reset();
    }
}

}  // namespace emitdav::data
