#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset_provider.h"

namespace emitdav::data {

class ClientDataSet;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// One column of a cached dataset's current row (or of the row being edited or appended).
class Field {
  public:
    Field(ClientDataSet& dataSet, std::size_t column) : dataSet(&dataSet), column(column) {}

    const std::string& FieldName() const;
    bool IsNull() const;
    // Text as stored; a whole number gives its decimal form; null, and any column of an empty
    // result, gives empty text.
    std::string AsString() const;
    // Throws ErroConversao for text that is not an integer, SqlError beyond 32 bits; null is 0.
    std::int32_t AsInteger() const;

    // Only while the dataset is being edited or appended.
    void SetAsString(const std::string& value);
    void SetAsInteger(std::int32_t value);
    void Clear();

  private:
    ClientDataSet* dataSet;
    std::size_t column;
};

// A dataset that holds the rows of its provider's query in memory. Edits, appends and deletes
// stay local until ApplyUpdates sends each as one statement; a change the database rejects
// stays pending. Rows are read from the database when first needed after Open or Refresh, so
// that refreshing a large table after every applied row costs nothing until someone looks.
class ClientDataSet {
  public:
    explicit ClientDataSet(DataSetProvider& provider) : Provider(&provider) {}
    ClientDataSet(const ClientDataSet&) = delete;
    ClientDataSet& operator=(const ClientDataSet&) = delete;
    ~ClientDataSet();

    DataSetProvider* Provider;
    // Run after every Post and every Delete.
    std::function<void(ClientDataSet&)> AfterPost;
    std::function<void(ClientDataSet&)> AfterDelete;

    // Connects if needed and prepares the query; throws SqlError with the client's message.
    void Open();
    // Drops the rows and every change not applied, and lets the connection go.
    void Close();
    bool Active() const { return state != DataSetState::Inactive; }
    DataSetState State() const { return state; }

    void First();
    void Next();
    // Past the last row, or no rows at all.
    bool Eof();
    int RecordCount();

    // Column by name, compared without regard to case; throws SqlError for an unknown name.
    Field FieldByName(std::string_view name);

    // Starts changing the current row; throws SqlError when there is none.
    void Edit();
    // Starts a new row, all null, that Post places at the end.
    void Append();
    // Keeps the edited or appended row in the cache, then runs AfterPost.
    void Post();
    // Forgets the edit or append in progress.
    void Cancel();
    // Deletes the current row from the cache, then runs AfterDelete.
    void Delete();

    // Changes posted but not yet applied.
    int ChangeCount() const;
    // Sends every pending change as one statement each; a rejected change stays pending with
    // its error. Stops once more than `maxErrors` changes failed (-1: never). Returns the
    // number of failed changes.
    int ApplyUpdates(int maxErrors);
    // The error of the last change that ApplyUpdates could not apply; empty when none failed.
    const std::string& LastApplyError() const { return lastApplyError; }
    // Reads the query's rows again, positioned on the first. Throws SqlError "Must apply
    // updates before refreshing data" while changes are pending.
    void Refresh();

  private:
    friend class Field;
    enum class RowStatus { Unmodified, Modified, Inserted, Deleted };
    struct Record {
        SqlRow values;
        SqlRow original;
        RowStatus status = RowStatus::Unmodified;
    };

    void CheckActive() const;
    void EnsureFetched();
    void CheckBrowseMode();
    const SqlValue& Value(std::size_t column);
    SqlValue& Buffer(std::size_t column);
    bool ApplyOne(SqlSession& session, const Record& record);

    DataSetState state = DataSetState::Inactive;
    std::unique_ptr<SqlStatement> select;
    std::map<std::string, std::unique_ptr<SqlStatement>> changeStatements;  // by their text
    std::vector<std::string> columns;
    std::vector<Record> records;  // rows in cursor order, deleted ones left out
    std::vector<Record> deleted;  // deleted rows not yet applied
    bool fetched = false;
    std::size_t current = 0;
    bool eof = false;
    SqlRow buffer;  // the row being edited or appended
    std::string lastApplyError;
};

}  // namespace emitdav::data
