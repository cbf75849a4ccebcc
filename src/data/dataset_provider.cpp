/*
 * Builds one parameterised INSERT, UPDATE or DELETE per cached row. Update and Delete share
 * AddWhere, which appends the WHERE clause and its parameters after any SET parameters, so the
 * order of Params always matches the order of the "?" markers in Sql.
 */
#include "data/dataset_provider.h"

#include <algorithm>

#include "data/texto.h"

namespace emitdav::data {
namespace {

// Null is the monostate alternative of SqlValue.
bool IsNull(const SqlValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

}  // namespace

SqlChange DataSetProvider::Insert(const std::vector<std::string>& columns,
                                  const SqlRow& values) const {
    SqlChange change;
    std::string names;
    std::string markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Example: columns A, B, C with B null gives "insert into T (A, C) values (?, ?)" with the
        // values of A and C as parameters.
        if (IsNull(values[i])) {
            continue;
        }
        names += (names.empty() ? "" : ", ") + columns[i];
        markers += markers.empty() ? "?" : ", ?";
        change.Params.push_back(values[i]);
    }
    change.Sql = "insert into " + TableName + " (" + names + ") values (" + markers + ")";
    return change;
}

SqlChange DataSetProvider::Update(const std::vector<std::string>& columns, const SqlRow& original,
                                  const SqlRow& values) const {
    SqlChange change;
    std::string assignments;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Columns equal to their original values, null against null included, are left out of the
        // SET list.
        if (values[i] == original[i]) {
            continue;
        }
        assignments += (assignments.empty() ? "" : ", ") + columns[i] + " = ?";
        change.Params.push_back(values[i]);
    }
    // Callers must check for an empty Sql, which means nothing changed and no statement is needed.
    if (assignments.empty()) {
        return {};
    }
    change.Sql = "update " + TableName + " set " + assignments;
    // The WHERE parameters follow the SET ones. Example: "update T set B = ? where K = ?" takes
    // the new B first, then the original K.
    AddWhere(change, columns, original);
    return change;
}

SqlChange DataSetProvider::Delete(const std::vector<std::string>& columns,
                                  const SqlRow& original) const {
    SqlChange change;
    change.Sql = "delete from " + TableName;
    AddWhere(change, columns, original);
    return change;
}

void DataSetProvider::AddWhere(SqlChange& change, const std::vector<std::string>& columns,
                               const SqlRow& original) const {
    std::vector<std::size_t> located;
    // WhereAll locates the row by every column, in column order.
    if (Mode == UpdateMode::WhereAll) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            located.push_back(i);
        }
    } else {
        for (const std::string& key : KeyFields) {
            const auto found =
                std::find_if(columns.begin(), columns.end(), [&](const std::string& column) {
                    // Both names pass through MaiusculasAZ, so a key given in other case still
                    // finds its column.
                    return MaiusculasAZ(column) == MaiusculasAZ(key);
                });
            if (found == columns.end()) {
                // This is thrown while the statement is being built, before anything reaches the
                // database.
                throw SqlError("Key field '" + key + "' is not among the columns of " + TableName);
            }
            located.push_back(static_cast<std::size_t>(found - columns.begin()));
        }
    }
    std::string condition;
    for (std::size_t i : located) {
        // The first condition opens the clause; each later one is joined with " and ".
        condition += condition.empty() ? " where " : " and ";
        // A column that was null matches only "is null": "= null" is never true.
        if (IsNull(original[i])) {
            condition += columns[i] + " is null";
        } else {
            condition += columns[i] + " = ?";
            change.Params.push_back(original[i]);
        }
    }
    change.Sql += condition;
}

}  // namespace emitdav::data
