// The SQL driver on Firebird's client library, loaded at run time so that the library of the
// folder named by CaminhoGDS.txt can stand in for the system's. The legacy DSQL calls are used:
// they are stable across Firebird 2.5 to 5 and need only a handful of entry points.
#include <dlfcn.h>
#include <ibase.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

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
    decltype(&fb_cancel_operation) cancel_operation;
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
    Resolve(library, "fb_cancel_operation", api.cancel_operation);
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

// Watches the calls to the server that are under way and closes the connection under one that
// outlasts its time limit: fb_cancel_operation with fb_cancel_abort closes the client's side of
// the connection at once, even when the server no longer answers, so a frozen server fails the
// call instead of keeping the program waiting for ever. One thread serves the whole process; it
// and its state are never destroyed, as calls may still be under way while the process exits.
class Vigia {
  public:
    using Relogio = std::chrono::steady_clock;

    static Vigia& Instancia() {
        static Vigia* vigia = new Vigia;
        return *vigia;
    }

    std::uint64_t Registrar(const FirebirdApi& api, isc_db_handle banco,
                            Relogio::time_point prazo) {
        std::lock_guard guarda(trava);
        if (!iniciado) {
            std::thread([this] { Vigiar(); }).detach();
            iniciado = true;
        }
        const std::uint64_t id = proximo++;
        chamadas.emplace(id, Chamada{&api, banco, prazo, false});
        // Only a time limit earlier than the one the thread waits for needs it awake: every call
        // otherwise costs a switch to that thread and back.
        if (prazo < alvo) {
            alvo = prazo;
            acordar.notify_one();
        }
        return id;
    }

    // Forgets the call; true when its time limit closed the connection under it.
    bool Retirar(std::uint64_t id) {
        std::lock_guard guarda(trava);
        const auto chamada = chamadas.find(id);
        if (chamada == chamadas.end()) {
            return false;
        }
        const bool expirou = chamada->second.expirou;
        chamadas.erase(chamada);
        return expirou;
    }

  private:
    struct Chamada {
        const FirebirdApi* api;
        isc_db_handle banco;
        Relogio::time_point prazo;
        bool expirou;
    };

    [[noreturn]] void Vigiar() {
        std::unique_lock guarda(trava);
        for (;;) {
            auto proximoPrazo = Relogio::time_point::max();
            for (auto& [id, chamada] : chamadas) {
                if (chamada.expirou) {
                    continue;
                }
                if (chamada.prazo <= Relogio::now()) {
                    // Under the lock, so the call's owner cannot free the handle meanwhile.
                    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
                    chamada.api->cancel_operation(status, &chamada.banco, fb_cancel_abort);
                    chamada.expirou = true;
                } else {
                    proximoPrazo = std::min(proximoPrazo, chamada.prazo);
                }
            }
            alvo = proximoPrazo;
            if (proximoPrazo == Relogio::time_point::max()) {
                acordar.wait(guarda);
            } else {
                acordar.wait_until(guarda, proximoPrazo);
            }
        }
    }

    std::mutex trava;
    std::condition_variable acordar;
    std::map<std::uint64_t, Chamada> chamadas;
    std::uint64_t proximo = 1;
    Relogio::time_point alvo = Relogio::time_point::max();  // what the thread waits for
    bool iniciado = false;
};

std::string TempoEsgotado(int limiteSegundos) {
    return "The database server did not answer within " + std::to_string(limiteSegundos) +
           " seconds.";
}

// One attachment as its statements and transactions reach it: the entry points, the handle, and
// the time limit of every call.
struct Conexao {
    const FirebirdApi& api;
    int limiteSegundos;
    isc_db_handle handle = 0;

    // Runs `chamada` with a status vector and returns what it returned. Throws SqlError with
    // the client's message when it fails, or naming the time limit when the connection had to
    // be closed under it.
    template <typename Chamada>
    ISC_STATUS Chamar(Chamada&& chamada) {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        ISC_STATUS resultado = 0;
        if (limiteSegundos > 0 && handle) {
            // A lock that another transaction holds ends the wait at the limit with the
            // server's own message; the watch only ends calls to a server that stopped
            // answering, so it gives the server a little longer.
            const auto prazo = Vigia::Relogio::now() + std::chrono::seconds(limiteSegundos + 2);
            const std::uint64_t id = Vigia::Instancia().Registrar(api, handle, prazo);
            resultado = chamada(status);
            if (Vigia::Instancia().Retirar(id)) {
                throw SqlError(TempoEsgotado(limiteSegundos) +
                               "\nThe connection to it was closed.");
            }
        } else {
            resultado = chamada(status);
        }
        if (status[0] == 1 && status[1] != 0) {
            throw SqlError(StatusMessage(api, status));
        }
        return resultado;
    }

    // For clean-up, which must not throw: a failure is ignored.
    template <typename Chamada>
    void ChamarSemFalha(Chamada&& chamada) noexcept {
        try {
            Chamar(std::forward<Chamada>(chamada));
        } catch (const SqlError&) {
        }
    }
};

// A numeric item of a parameter block: the item, its length (4) and the value, low byte first.
void AddNumber(std::string& parameters, char item, int value) {
    const auto number = static_cast<std::uint32_t>(value);
    parameters += item;
    parameters += static_cast<char>(sizeof number);
    for (std::size_t i = 0; i < sizeof number; ++i) {
        parameters += static_cast<char>((number >> (8 * i)) & 0xFF);
    }
}

// Read committed, seeing the latest committed version, waiting for a lock that another
// transaction holds at most for the time limit. A transaction that only reads is started as
// such: the server then never writes anything for it.
std::string ParametrosTransacao(int limiteSegundos, bool somenteLeitura) {
    std::string parametros = {isc_tpb_version3,
                              static_cast<char>(somenteLeitura ? isc_tpb_read : isc_tpb_write),
                              isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    if (limiteSegundos > 0) {
        AddNumber(parametros, isc_tpb_lock_timeout, limiteSegundos);
    }
    return parametros;
}

class Transaction final : public SqlTransaction {
  public:
    explicit Transaction(Conexao& conexao, bool somenteLeitura = false) : conexao(conexao) {
        const std::string parametros = ParametrosTransacao(conexao.limiteSegundos, somenteLeitura);
        TransactionElement element{&conexao.handle, static_cast<int>(parametros.size()),
                                   parametros.data()};
        conexao.Chamar([&](ISC_STATUS* status) {
            return conexao.api.start_multiple(status, &handle, 1, &element);
        });
    }
    ~Transaction() override {
        if (handle) {
            conexao.ChamarSemFalha([&](ISC_STATUS* status) {
                return conexao.api.rollback_transaction(status, &handle);
            });
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    isc_tr_handle* Handle() { return &handle; }
    void Commit() {
        conexao.Chamar(
            [&](ISC_STATUS* status) { return conexao.api.commit_transaction(status, &handle); });
    }

  private:
    Conexao& conexao;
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
    FirebirdStatement(Conexao& conexao, int dialect, const std::string& sql)
        : conexao(conexao), dialect(static_cast<unsigned short>(dialect)) {
        conexao.Chamar([&](ISC_STATUS* status) {
            return conexao.api.dsql_allocate_statement(status, &conexao.handle, &handle);
        });
        try {
            Prepare(sql);
        } catch (...) {
            Free();
            throw;
        }
    }

    ~FirebirdStatement() override { Free(); }

    const std::vector<std::string>& Columns() const override { return columns; }

    SqlResult Execute(const std::vector<SqlValue>& params) override {
        Transaction transaction(conexao, statementType == isc_info_sql_stmt_select);
        SqlResult result = ExecuteIn(transaction, params);
        transaction.Commit();
        return result;
    }

    SqlResult ExecuteIn(SqlTransaction& transaction, const std::vector<SqlValue>& params) override {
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

        isc_tr_handle* inside = static_cast<Transaction&>(transaction).Handle();
        conexao.Chamar([&](ISC_STATUS* status) {
            return conexao.api.dsql_execute(status, inside, &handle, SQLDA_VERSION1,
                                            parameterCount > 0 ? input.get() : nullptr);
        });
        SqlResult result;
        if (statementType == isc_info_sql_stmt_select ||
            statementType == isc_info_sql_stmt_select_for_upd) {
            result.Rows = FetchAll();
        } else {
            result.RowsAffected = RowsAffected();
        }
        return result;
    }

  private:
    void Free() noexcept {
        conexao.ChamarSemFalha([&](ISC_STATUS* status) {
            return conexao.api.dsql_free_statement(status, &handle, DSQL_drop);
        });
    }

    // Prepares `sql` and lays out the buffers of its parameters and result columns.
    void Prepare(const std::string& sql) {
        Transaction transaction(conexao, true);
        output = NewSqlda(1);
        conexao.Chamar([&](ISC_STATUS* status) {
            return conexao.api.dsql_prepare(status, transaction.Handle(), &handle, 0, sql.c_str(),
                                            dialect, output.get());
        });
        if (output->sqld > output->sqln) {
            output = NewSqlda(output->sqld);
            conexao.Chamar([&](ISC_STATUS* status) {
                return conexao.api.dsql_describe(status, &handle, dialect, output.get());
            });
        }
        input = NewSqlda(1);
        conexao.Chamar([&](ISC_STATUS* status) {
            return conexao.api.dsql_describe_bind(status, &handle, dialect, input.get());
        });
        parameterCount = input->sqld;
        if (input->sqld > input->sqln) {
            input = NewSqlda(input->sqld);
        }
        input->sqld = static_cast<ISC_SHORT>(parameterCount);
        transaction.Commit();
        statementType = ReadStatementType();
        PrepareOutput();
    }

    // The answer to one information item of the statement.
    void Info(char item, char* buffer, short size) {
        const char items[] = {item};
        conexao.Chamar([&](ISC_STATUS* status) {
            return conexao.api.dsql_sql_info(status, &handle, sizeof items, items, size, buffer);
        });
    }

    int ReadStatementType() {
        char buffer[16] = {};
        Info(isc_info_sql_stmt_type, buffer, sizeof buffer);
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
        const auto fetch = [&](ISC_STATUS* status) {
            return conexao.api.dsql_fetch(status, &handle, SQLDA_VERSION1, output.get());
        };
        const auto close = [&](ISC_STATUS* status) {
            return conexao.api.dsql_free_statement(status, &handle, DSQL_close);
        };
        try {
            while (conexao.Chamar(fetch) != 100) {
                rows.push_back(ReadRow());
            }
        } catch (const SqlError&) {
            conexao.ChamarSemFalha(close);
            throw;
        }
        conexao.Chamar(close);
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
        char buffer[64] = {};
        Info(isc_info_sql_records, buffer, sizeof buffer);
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

    Conexao& conexao;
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
        : conexao{api, params.TimeoutSeconds}, dialect(params.SqlDialect) {
        std::string parameters(1, isc_dpb_version1);
        AddParameter(parameters, isc_dpb_user_name, params.UserName);
        AddParameter(parameters, isc_dpb_password, params.Password);
        if (params.TimeoutSeconds > 0) {
            // Until attached there is no connection to close: the client library's own limit
            // covers connecting to the server and its first answers.
            AddNumber(parameters, isc_dpb_connect_timeout, params.TimeoutSeconds);
        }
        if (!params.Database.empty() && params.Database.front() == '/') {
            // A file path is opened by the embedded engine (or, when it cannot, by a server on
            // this machine): the remote provider, first otherwise, only turns it down after
            // preparing its password exchange.
            AddParameter(parameters, isc_dpb_config, "Providers = Engine12, Loopback");
        }
        const auto inicio = Vigia::Relogio::now();
        try {
            conexao.Chamar([&](ISC_STATUS* status) {
                return api.attach_database(status, 0, params.Database.c_str(), &conexao.handle,
                                           static_cast<short>(parameters.size()),
                                           parameters.data());
            });
        } catch (const SqlError& erro) {
            // The library's words for a server that stopped answering while connecting ("connection
            // rejected by remote interface") do not say that it was the time limit.
            if (params.TimeoutSeconds > 0 &&
                Vigia::Relogio::now() - inicio >= std::chrono::seconds(params.TimeoutSeconds)) {
                throw SqlError(TempoEsgotado(params.TimeoutSeconds) + "\n" + erro.what());
            }
            throw;
        }
    }

    ~FirebirdSession() override {
        conexao.ChamarSemFalha([&](ISC_STATUS* status) {
            return conexao.api.detach_database(status, &conexao.handle);
        });
    }

    std::unique_ptr<SqlStatement> Prepare(const std::string& sql) override {
        return std::make_unique<FirebirdStatement>(conexao, dialect, sql);
    }

    std::unique_ptr<SqlTransaction> BeginTransaction() override {
        return std::make_unique<Transaction>(conexao);
    }

  private:
    static void AddParameter(std::string& parameters, char item, const std::string& value) {
        parameters += item;
        parameters += static_cast<char>(std::min<std::size_t>(value.size(), 255));
        parameters += value.substr(0, 255);
    }

    Conexao conexao;
    int dialect;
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
