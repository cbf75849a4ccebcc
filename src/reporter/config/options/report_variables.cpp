/*
 * Keeps the report variables in one process-wide map guarded by a mutex. The setter and the reader
 * each lock it for a single map operation, and the reader returns a copy that stays valid after
 * the lock is released.
 */
#include "reporter/config/options/report_variables.h"

#include <map>
#include <mutex>

namespace rudevudid::capture {
namespace {

struct VariableTable {
    std::mutex lock;
    // std::less<> lets find look up a string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> values;
};

// Never destroyed: a thread may still expand a text while the process exits.
VariableTable& Table() {
    // The function-local static is initialized once, thread-safely, on the first call.
    static auto* table = new VariableTable;
    return *table;
}

}  // namespace

void SetReportVariable(std::string_view name, std::string value) {
    VariableTable& table = Table();
    std::lock_guard guard(table.lock);
    table.values.insert_or_assign(std::string(name), std::move(value));
}

std::optional<std::string> ReportVariable(std::string_view name) {
    VariableTable& table = Table();
    std::lock_guard guard(table.lock);
    const auto found = table.values.find(name);
    if (found == table.values.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace rudevudid::capture
