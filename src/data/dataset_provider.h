#pragma once

#include <string>
#include <vector>

#include "data/sql_dataset.h"

namespace emitdav::data {

// How an UPDATE or DELETE finds its row: by the key columns, or by the values that every
// column had when the row was read (for tables without a key).
enum class UpdateMode { WhereKeyOnly, WhereAll };

// One change of a cached row as the statement that applies it.
struct SqlChange {
    std::string Sql;
    std::vector<SqlValue> Params;
};

// Turns the changes of a cached dataset into single INSERT, UPDATE and DELETE statements on
// `TableName`. Values always travel as statement parameters, never inside the SQL text.
struct DataSetProvider {
    SqlDataSet* DataSet = nullptr;
    UpdateMode Mode = UpdateMode::WhereKeyOnly;
    std::string TableName;
    std::vector<std::string> KeyFields;

    // `columns` are the dataset's column names; rows hold one value per column. A null value
    // is left out of an INSERT so that the column gets its default.
    SqlChange Insert(const std::vector<std::string>& columns, const SqlRow& values) const;
    // Sets the columns whose value differs from `original`; an empty Sql when none does.
    SqlChange Update(const std::vector<std::string>& columns, const SqlRow& original,
                     const SqlRow& values) const;
    SqlChange Delete(const std::vector<std::string>& columns, const SqlRow& original) const;

  private:
    void AddWhere(SqlChange& change, const std::vector<std::string>& columns,
                  const SqlRow& original) const;
};

}  // namespace emitdav::data
