// The SQL driver on Firebird's client library, loaded at run time so that the library of the
// folder named by CaminhoGDS.txt can stand in for the system's. The legacy DSQL calls are used:
// they are stable across Firebird 2.5 to 5 and need only a handful of entry points.
#include <dlfcn.h>
#include <ibase.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "data/sql_driver.h"

namespace emitdav::data {
namespace {

// The client library's entry points that this driver calls.
struct FirebirdApi {
    decltype(&isc_attach_database) attach_database;
    decltype(&isc_detach_database) detach_database;
    decltype(&isc_start_multiple) start_multiple;
    decltype(&isc_commit_transaction) commit_transaction;
    decltype(&isc_rollback_transaction) rollback_transaction;
    decltype(&isc_dsql_allocate_statement) dsql_allocate_statement;
    decltype(&isc_dsql_prepare) dsql_prepare;
    decltype(&isc_dsql_describe) dsql_describe;
    decltype(&isc_dsql_describe_bind) dsql_describe_bind;
    decltype(&isc_dsql_execute) dsql_execute;
    decltype(&isc_dsql_fetch) dsql_fetch;
    decltype(&isc_dsql_free_statement) dsql_free_statement;
    decltype(&isc_dsql_sql_info) dsql_sql_info;
    decltype(&fb_interpret) interpret;
};

// The transaction element that isc_start_multiple takes, one per database.
struct TransactionElement {
    isc_db_handle* database;
    int parametersLength;
    const char* parameters;
};

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function) {
        throw SqlError(std::string("The database client library has no entry point ") + name);
    }
}

// The embedded engine keeps its lock files in one folder, /tmp/firebird unless FIREBIRD_LOCK
// names another. That folder belongs to whoever used the engine first on the machine and other
// users cannot open it; a folder of the user's own session avoids that. Two engines never share
// a database file (each locks the file it opens), so lock folders need not be shared.
void ChooseLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat folder {};
    if (std::getenv("FIREBIRD_LOCK") || !runtime || *runtime == '\0' ||
        ::stat(runtime, &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return;
    }
    ::setenv("FIREBIRD_LOCK", (std::string(runtime) + "/firebird").c_str(), 0);
}

// Loads a client library once per file for the whole run: Firebird's library keeps threads
// and engine state that must never be unloaded under it.
const FirebirdApi& LoadApi(const std::string& file) {
    static std::mutex lock;
    static std::map<std::string, FirebirdApi> loaded;
    std::lock_guard guard(lock);
    if (auto found = loaded.find(file); found != loaded.end()) {
        return found->second;
    }
    ChooseLockFolder();
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        throw SqlError("Unable to load the database client library: " + std::string(::dlerror()));
    }
    FirebirdApi api{};
    Resolve(library, "isc_attach_database", api.attach_database);
    Resolve(library, "isc_detach_database", api.detach_database);
    Resolve(library, "isc_start_multiple", api.start_multiple);
    Resolve(library, "isc_commit_transaction", api.commit_transaction);
    Resolve(library, "isc_rollback_transaction", api.rollback_transaction);
    Resolve(library, "isc_dsql_allocate_statement", api.dsql_allocate_statement);
    Resolve(library, "isc_dsql_prepare", api.dsql_prepare);
    Resolve(library, "isc_dsql_describe", api.dsql_describe);
    Resolve(library, "isc_dsql_describe_bind", api.dsql_describe_bind);
    Resolve(library, "isc_dsql_execute", api.dsql_execute);
    Resolve(library, "isc_dsql_fetch", api.dsql_fetch);
    Resolve(library, "isc_dsql_free_statement", api.dsql_free_statement);
    Resolve(library, "isc_dsql_sql_info", api.dsql_sql_info);
    Resolve(library, "fb_interpret", api.interpret);
    return loaded.emplace(file, api).first->second;
}

// The status vector's messages, one per line, as the client library words them.
std::string StatusMessage(const FirebirdApi& api, const ISC_STATUS* status) {
    std::string message;
    char line[1024];
    const ISC_STATUS* cursor = status;
    while (api.interpret(line, sizeof line, &cursor) > 0) {
        if (!message.empty()) {
            message += '\n';
        }
        message += line;
    }
    return message.empty() ? "Unknown database error" : message;
}

class Status {
  public:
    explicit Status(const FirebirdApi& api) : api(api) {}
    ISC_STATUS* Vector() { return vector; }
    // Throws the client's message when the call that filled this status failed.
    void Check() const {
        if (vector[0] == 1 && vector[1] != 0) {
            throw SqlError(StatusMessage(api, vector));
        }
    }

  private:
    const FirebirdApi& api;
    ISC_STATUS vector[ISC_STATUS_LENGTH] = {};
};

// Read committed, seeing the latest committed version, waiting on locks held by others.
constexpr char kTransactionParameters[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                           isc_tpb_rec_version, isc_tpb_wait};

class Transaction {
  public:
    Transaction(const FirebirdApi& api, isc_db_handle& database) : api(api) {
        TransactionElement element{&database, sizeof kTransactionParameters,
                                   kTransactionParameters};
        Status status(api);
        api.start_multiple(status.Vector(), &handle, 1, &element);
        status.Check();
    }
    ~Transaction() {
        if (handle) {
            Status status(api);
            api.rollback_transaction(status.Vector(), &handle);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    isc_tr_handle* Handle() { return &handle; }
    void Commit() {
        Status status(api);
        api.commit_transaction(status.Vector(), &handle);
        status.Check();
    }

  private:
    const FirebirdApi& api;
    isc_tr_handle handle = 0;
};

struct SqldaDeleter {
    void operator()(XSQLDA* sqlda) const { ::operator delete(sqlda); }
};
using Sqlda = std::unique_ptr<XSQLDA, SqldaDeleter>;

Sqlda NewSqlda(int variables) {
    const int count = variables > 0 ? variables : 1;
    Sqlda sqlda(static_cast<XSQLDA*>(::operator new(XSQLDA_LENGTH(count))));
    std::memset(sqlda.get(), 0, XSQLDA_LENGTH(count));
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = static_cast<ISC_SHORT>(count);
    return sqlda;
}

bool IsWholeNumber(const XSQLVAR& variable) {
    const int type = variable.sqltype & ~1;
    return (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && variable.sqlscale == 0;
}

// Text columns come as bytes, whole numbers as numbers; every other type (dates, decimals,
// floating point) is converted to text by the server.
constexpr ISC_SHORT kTextForOtherTypes = 64;

class FirebirdStatement final : public SqlStatement {
  public:
    FirebirdStatement(const FirebirdApi& api, isc_db_handle& database, int dialect,
                      const std::string& sql)
        : api(api), database(database), dialect(static_cast<unsigned short>(dialect)) {
        Status status(api);
        api.dsql_allocate_statement(status.Vector(), &database, &handle);
        status.Check();
        try {
            Prepare(sql);
        } catch (...) {
            api.dsql_free_statement(status.Vector(), &handle, DSQL_drop);
            throw;
        }
    }

    ~FirebirdStatement() override {
        Status status(api);
        api.dsql_free_statement(status.Vector(), &handle, DSQL_drop);
    }

    const std::vector<std::string>& Columns() const override { return columns; }

    SqlResult Execute(const std::vector<SqlValue>& params) override {
        if (static_cast<int>(params.size()) != parameterCount) {
            throw SqlError("The statement takes " + std::to_string(parameterCount) +
                           " parameters, " + std::to_string(params.size()) + " given");
        }
        std::vector<std::string> texts(params.size());
        std::vector<std::int64_t> numbers(params.size());
        std::vector<ISC_SHORT> indicators(params.size(), 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            XSQLVAR& variable = input->sqlvar[i];
            variable.sqlind = &indicators[i];
            variable.sqlscale = 0;
            if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
                numbers[i] = *number;
                variable.sqltype = SQL_INT64 | 1;
                variable.sqllen = sizeof(std::int64_t);
                variable.sqldata = reinterpret_cast<ISC_SCHAR*>(&numbers[i]);
            } else {
                const auto* text = std::get_if<std::string>(&params[i]);
                if (text && text->size() > 32765) {
                    throw SqlError("A text parameter is longer than 32765 characters");
                }
                // A varying text: its two-byte length, then the bytes.
                const std::size_t length = text ? text->size() : 0;
                texts[i].resize(2 + length);
                const auto shortLength = static_cast<ISC_USHORT>(length);
                std::memcpy(texts[i].data(), &shortLength, 2);
                if (text) {
                    std::memcpy(texts[i].data() + 2, text->data(), length);
                } else {
                    indicators[i] = -1;
                }
                variable.sqltype = SQL_VARYING | 1;
                variable.sqllen = static_cast<ISC_SHORT>(length);
                variable.sqldata = texts[i].data();
            }
        }

        Transaction transaction(api, database);
        Status status(api);
        api.dsql_execute(status.Vector(), transaction.Handle(), &handle, SQLDA_VERSION1,
                         parameterCount > 0 ? input.get() : nullptr);
        status.Check();
        SqlResult result;
        if (statementType == isc_info_sql_stmt_select ||
            statementType == isc_info_sql_stmt_select_for_upd) {
            result.Rows = FetchAll();
        } else {
            result.RowsAffected = RowsAffected();
        }
        transaction.Commit();
        return result;
    }

  private:
    // Prepares `sql` and lays out the buffers of its parameters and result columns.
    void Prepare(const std::string& sql) {
        Status status(api);
        Transaction transaction(api, database);
        output = NewSqlda(1);
        api.dsql_prepare(status.Vector(), transaction.Handle(), &handle, 0, sql.c_str(),
                         this->dialect, output.get());
        status.Check();
        if (output->sqld > output->sqln) {
            output = NewSqlda(output->sqld);
            api.dsql_describe(status.Vector(), &handle, this->dialect, output.get());
            status.Check();
        }
        input = NewSqlda(1);
        api.dsql_describe_bind(status.Vector(), &handle, this->dialect, input.get());
        status.Check();
        parameterCount = input->sqld;
        if (input->sqld > input->sqln) {
            input = NewSqlda(input->sqld);
        }
        input->sqld = static_cast<ISC_SHORT>(parameterCount);
        transaction.Commit();
        statementType = ReadStatementType();
        PrepareOutput();
    }

    int ReadStatementType() {
        const char items[] = {isc_info_sql_stmt_type};
        char buffer[16] = {};
        Status status(api);
        api.dsql_sql_info(status.Vector(), &handle, sizeof items, items, sizeof buffer, buffer);
        status.Check();
        if (buffer[0] != isc_info_sql_stmt_type) {
            return 0;
        }
        const int length =
            static_cast<unsigned char>(buffer[1]) | (static_cast<unsigned char>(buffer[2]) << 8);
        int type = 0;
        for (int i = 0; i < length && i < 4; ++i) {
            type |= static_cast<unsigned char>(buffer[3 + i]) << (8 * i);
        }
        return type;
    }

    void PrepareOutput() {
        std::size_t size = 0;
        std::vector<std::size_t> offsets;
        for (int i = 0; i < output->sqld; ++i) {
            XSQLVAR& variable = output->sqlvar[i];
            columns.emplace_back(variable.aliasname, variable.aliasname_length);
            const int type = variable.sqltype & ~1;
            if (type == SQL_BLOB || type == SQL_ARRAY) {
                throw SqlError("Column " + columns.back() + " has a type this client cannot read");
            }
            if (!IsWholeNumber(variable) && type != SQL_TEXT && type != SQL_VARYING) {
                variable.sqltype = SQL_VARYING;
                variable.sqllen = kTextForOtherTypes;
                variable.sqlscale = 0;
            }
            variable.sqltype |= 1;  // always ask for the null indicator
            size = (size + 7) & ~std::size_t{7};
            offsets.push_back(size);
            size += variable.sqllen + ((variable.sqltype & ~1) == SQL_VARYING ? 2 : 0);
        }
        rowBuffer.assign(size, 0);
        indicators.assign(output->sqld, 0);
        for (int i = 0; i < output->sqld; ++i) {
            output->sqlvar[i].sqldata = rowBuffer.data() + offsets[i];
            output->sqlvar[i].sqlind = &indicators[i];
        }
    }

    std::vector<SqlRow> FetchAll() {
        std::vector<SqlRow> rows;
        Status status(api);
        for (;;) {
            const ISC_STATUS fetched =
                api.dsql_fetch(status.Vector(), &handle, SQLDA_VERSION1, output.get());
            if (fetched == 100) {
                break;
            }
            if (fetched != 0) {
                Status closing(api);
                api.dsql_free_statement(closing.Vector(), &handle, DSQL_close);
                status.Check();
            }
            rows.push_back(ReadRow());
        }
        api.dsql_free_statement(status.Vector(), &handle, DSQL_close);
        status.Check();
        return rows;
    }

    SqlRow ReadRow() const {
        SqlRow row(output->sqld);
        for (int i = 0; i < output->sqld; ++i) {
            const XSQLVAR& variable = output->sqlvar[i];
            if (*variable.sqlind < 0) {
                continue;
            }
            const char* data = variable.sqldata;
            switch (variable.sqltype & ~1) {
                case SQL_SHORT: {
                    ISC_SHORT value;
                    std::memcpy(&value, data, sizeof value);
                    row[i] = std::int64_t{value};
                    break;
                }
                case SQL_LONG: {
                    ISC_LONG value;
                    std::memcpy(&value, data, sizeof value);
                    row[i] = std::int64_t{value};
                    break;
                }
                case SQL_INT64: {
                    ISC_INT64 value;
                    std::memcpy(&value, data, sizeof value);
                    row[i] = std::int64_t{value};
                    break;
                }
                case SQL_TEXT:
                    row[i] = std::string(data, variable.sqllen);
                    break;
                default: {  // SQL_VARYING
                    ISC_USHORT length;
                    std::memcpy(&length, data, sizeof length);
                    row[i] = std::string(data + 2, length);
                    break;
                }
            }
        }
        return row;
    }

    std::int64_t RowsAffected() {
        const char items[] = {isc_info_sql_records};
        char buffer[64] = {};
        Status status(api);
        api.dsql_sql_info(status.Vector(), &handle, sizeof items, items, sizeof buffer, buffer);
        status.Check();
        if (buffer[0] != isc_info_sql_records) {
            return 0;
        }
        // Clusters of item, two-byte length, value, after the block's own two-byte length.
        std::int64_t changed = 0;
        for (std::size_t at = 3; at + 3 <= sizeof buffer && buffer[at] != isc_info_end;) {
            const char item = buffer[at];
            const int length = static_cast<unsigned char>(buffer[at + 1]) |
                               (static_cast<unsigned char>(buffer[at + 2]) << 8);
            std::int64_t value = 0;
            for (int i = 0; i < length && i < 8 && at + 3 + i < sizeof buffer; ++i) {
                value |= static_cast<std::int64_t>(static_cast<unsigned char>(buffer[at + 3 + i]))
                         << (8 * i);
            }
            if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
                item == isc_info_req_delete_count) {
                changed += value;
            }
            at += 3 + length;
        }
        return changed;
    }

    const FirebirdApi& api;
    isc_db_handle& database;
    unsigned short dialect;
    isc_stmt_handle handle = 0;
    int statementType = 0;
    int parameterCount = 0;
    Sqlda input;
    Sqlda output;
    std::vector<std::string> columns;
    std::vector<char> rowBuffer;
    std::vector<ISC_SHORT> indicators;
};

class FirebirdSession final : public SqlSession {
  public:
    FirebirdSession(const FirebirdApi& api, const SqlConnectionParams& params)
        : api(api), dialect(params.SqlDialect) {
        std::string parameters(1, isc_dpb_version1);
        AddParameter(parameters, isc_dpb_user_name, params.UserName);
        AddParameter(parameters, isc_dpb_password, params.Password);
        Status status(api);
        api.attach_database(status.Vector(), 0, params.Database.c_str(), &handle,
                            static_cast<short>(parameters.size()), parameters.data());
        status.Check();
    }

    ~FirebirdSession() override {
        Status status(api);
        api.detach_database(status.Vector(), &handle);
    }

    std::unique_ptr<SqlStatement> Prepare(const std::string& sql) override {
        return std::make_unique<FirebirdStatement>(api, handle, dialect, sql);
    }

  private:
    static void AddParameter(std::string& parameters, char item, const std::string& value) {
        parameters += item;
        parameters += static_cast<char>(std::min<std::size_t>(value.size(), 255));
        parameters += value.substr(0, 255);
    }

    const FirebirdApi& api;
    int dialect;
    isc_db_handle handle = 0;
};

class FirebirdDriver final : public SqlDriver {
  public:
    std::unique_ptr<SqlSession> Connect(const SqlConnectionParams& params) override {
        return std::make_unique<FirebirdSession>(LoadApi(params.VendorLib), params);
    }
};

}  // namespace

SqlDriver& SqlDriverFirebird() {
    static FirebirdDriver driver;
    return driver;
}

}  // namespace emitdav::data
