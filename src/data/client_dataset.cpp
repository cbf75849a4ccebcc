/*
 * Holds the rows of a prepared select in memory, lets them be read, edited, appended and deleted
 * there, and sends the changes back as separate statements. Open acquires a session and prepares
 * the select, but rows are read only on first access through EnsureFetched; Close releases both.
 * Field objects carry the dataset and a column index, reading through Value and writing through
 * Buffer, so writes need Edit or Append first and take effect at Post. Each record keeps its
 * original values and a status, deleted rows move to a list of their own, and ApplyUpdates turns
 * statuses into Provider statements.
 */
#include "data/client_dataset.h"

#include <algorithm>
#include <limits>

#include "data/numeros.h"
#include "data/texto.h"

namespace emitdav::data {

const std::string& Field::FieldName() const {
    return dataSet->columns[column];
}

bool Field::IsNull() const {
    return std::holds_alternative<std::monostate>(dataSet->Value(column));
}

// NULL, and any value that is neither a number nor text, reads as an empty string; numbers print
// in decimal.
std::string Field::AsString() const {
    const SqlValue& value = dataSet->Value(column);
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return {};
}

// A stored 3000000000 throws instead of wrapping; text goes through ConverterInteiro and NULL
// reads as 0.
std::int32_t Field::AsInteger() const {
    const SqlValue& value = dataSet->Value(column);
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        if (*number < std::numeric_limits<std::int32_t>::min() ||
            *number > std::numeric_limits<std::int32_t>::max()) {
            throw SqlError("Value of field " + FieldName() + " does not fit 32 bits");
        }
        return static_cast<std::int32_t>(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return ConverterInteiro(*text);
    }
    return 0;
}

// Writes go to the edit buffer, which Buffer only allows in Edit or Insert state, and reach the
// record only at Post.
void Field::SetAsString(const std::string& value) {
    dataSet->Buffer(column) = value;
}

void Field::SetAsInteger(std::int32_t value) {
    dataSet->Buffer(column) = std::int64_t{value};
}

void Field::Clear() {
    dataSet->Buffer(column) = std::monostate{};
}

ClientDataSet::~ClientDataSet() {
    Close();
}

void ClientDataSet::Open() {
    if (Active()) {
        return;
    }
    SqlConnection& connection = *Provider->DataSet->SQLConnection;
    // The session is released if preparing fails, so each Open that succeeds is matched by one
    // Release in Close.
    SqlSession& session = connection.Acquire();
    try {
        select = session.Prepare(Provider->DataSet->CommandText);
    } catch (...) {
        connection.Release();
        throw;
    }
    columns = select->Columns();
    records.clear();
    deleted.clear();
    fetched = false;
    current = 0;
    eof = false;
    state = DataSetState::Browse;
}

void ClientDataSet::Close() {
    if (!Active()) {
        return;
    }
    // The statements belong to the session: they go before the connection may close.
    select.reset();
    changeStatements.clear();
    Provider->DataSet->SQLConnection->Release();
    columns.clear();
    records.clear();
    deleted.clear();
    buffer.clear();
    state = DataSetState::Inactive;
}

void ClientDataSet::CheckActive() const {
    if (!Active()) {
        throw SqlError("Cannot perform this operation on a closed dataset");
    }
}

void ClientDataSet::EnsureFetched() {
    if (fetched) {
        return;
    }
    std::vector<SqlRow> rows = select->Execute(Provider->DataSet->Params).Rows;
    // Only appended rows can be waiting here (a refresh needs every change applied); they stay
    // after the rows just read, and the cursor stays on the one it was on.
    std::vector<Record> appended = std::move(records);
    records.clear();
    records.reserve(rows.size() + appended.size());
    for (SqlRow& row : rows) {
        records.push_back({row, row, RowStatus::Unmodified});
    }
    if (!appended.empty()) {
        // Example: with two rows appended before any fetch and the cursor on the second (1),
        // reading 50 rows moves it to 51, still the same row.
        current += rows.size();
        std::move(appended.begin(), appended.end(), std::back_inserter(records));
    }
    fetched = true;
    eof = records.empty();
}

// Navigation, Append, ApplyUpdates and Refresh post a pending edit or insert rather than dropping
// it.
void ClientDataSet::CheckBrowseMode() {
    if (state == DataSetState::Edit || state == DataSetState::Insert) {
        Post();
    }
}

const SqlValue& ClientDataSet::Value(std::size_t column) {
    static const SqlValue null;
    if (state == DataSetState::Edit || state == DataSetState::Insert) {
        // While editing, reads see the buffer, so a field just set reads back before Post, without
        // fetching.
        return buffer[column];
    }
    EnsureFetched();
    return records.empty() ? null : records[current].values[column];
}

SqlValue& ClientDataSet::Buffer(std::size_t column) {
    if (state != DataSetState::Edit && state != DataSetState::Insert) {
        throw SqlError("Dataset not in edit or insert mode");
    }
    return buffer[column];
}

void ClientDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    EnsureFetched();
    current = 0;
    eof = records.empty();
}

void ClientDataSet::Next() {
    CheckActive();
    CheckBrowseMode();
    EnsureFetched();
    if (current + 1 < records.size()) {
        ++current;
    } else {
        // At the last row the cursor stays put and only eof is set, so a loop that reads, calls
        // Next and tests Eof visits each row once.
        eof = true;
    }
}

bool ClientDataSet::Eof() {
    if (!Active()) {
        return true;
    }
    EnsureFetched();
    return eof || records.empty();
}

int ClientDataSet::RecordCount() {
    CheckActive();
    EnsureFetched();
    return static_cast<int>(records.size());
}

Field ClientDataSet::FieldByName(std::string_view name) {
    CheckActive();
    // Names compare after MaiusculasAZ on both sides; the first matching column wins.
    const std::string wanted = MaiusculasAZ(name);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (MaiusculasAZ(columns[i]) == wanted) {
            return Field(*this, i);
        }
    }
    throw SqlError("Field '" + std::string(name) + "' not found");
}

void ClientDataSet::Edit() {
    CheckActive();
    if (state != DataSetState::Browse) {
        return;
    }
    EnsureFetched();
    if (records.empty()) {
        throw SqlError("Cannot edit: the dataset has no current row");
    }
    buffer = records[current].values;
    state = DataSetState::Edit;
}

void ClientDataSet::Append() {
    CheckActive();
    CheckBrowseMode();
    // One NULL per column; the row joins records only at Post.
    buffer.assign(columns.size(), SqlValue{});
    state = DataSetState::Insert;
}

void ClientDataSet::Post() {
    if (state == DataSetState::Edit) {
        Record& record = records[current];
        // An inserted row stays Inserted so it is sent as an insert with its latest values; an
        // edit that changed nothing leaves the status alone.
        if (record.status == RowStatus::Unmodified && buffer != record.values) {
            record.status = RowStatus::Modified;
        }
        record.values = std::move(buffer);
    } else if (state == DataSetState::Insert) {
        // The original is an all-NULL row, and the cursor moves to the new last record.
        records.push_back({std::move(buffer), SqlRow(columns.size()), RowStatus::Inserted});
        current = records.size() - 1;
        eof = false;
    } else {
        throw SqlError("Dataset not in edit or insert mode");
    }
    buffer.clear();
    state = DataSetState::Browse;
    // Called after the state is back to Browse, so the callback may navigate or apply updates.
    if (AfterPost) {
        AfterPost(*this);
    }
}

void ClientDataSet::Cancel() {
    if (state == DataSetState::Edit || state == DataSetState::Insert) {
        buffer.clear();
        state = DataSetState::Browse;
    }
}

void ClientDataSet::Delete() {
    CheckActive();
    Cancel();
    EnsureFetched();
    if (records.empty()) {
        throw SqlError("Cannot delete: the dataset has no current row");
    }
    Record record = std::move(records[current]);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(current));
    // A row appended and never applied simply goes; any other must be deleted in the table.
    if (record.status != RowStatus::Inserted) {
        record.status = RowStatus::Deleted;
        deleted.push_back(std::move(record));
    }
    if (current >= records.size() && current > 0) {
        // Deleting the last of five rows (index 4) leaves the cursor on the new last one, index 3.
        current = records.size() - 1;
    }
    eof = records.empty();
    if (AfterDelete) {
        AfterDelete(*this);
    }
}

int ClientDataSet::ChangeCount() const {
    const auto changed = std::count_if(records.begin(), records.end(), [](const Record& record) {
        return record.status != RowStatus::Unmodified;
    });
    return static_cast<int>(changed + deleted.size());
}

bool ClientDataSet::ApplyOne(SqlSession& session, const Record& record) {
    SqlChange change;
    switch (record.status) {
        case RowStatus::Inserted:
            change = Provider->Insert(columns, record.values);
            break;
        case RowStatus::Modified:
            change = Provider->Update(columns, record.original, record.values);
            break;
        case RowStatus::Deleted:
            change = Provider->Delete(columns, record.original);
            break;
        case RowStatus::Unmodified:
            return true;
    }
    if (change.Sql.empty()) {
        return true;
    }
    try {
        // Rows posted one at a time repeat the same few statements: each is prepared once.
        std::unique_ptr<SqlStatement>& statement = changeStatements[change.Sql];
        if (!statement) {
            statement = session.Prepare(change.Sql);
        }
        const SqlResult result = statement->Execute(change.Params);
        // For an update or delete, zero affected rows is treated as a failure like any SqlError;
        // only SqlError is caught, so other exceptions leave the call.
        if (record.status != RowStatus::Inserted && result.RowsAffected == 0) {
            throw SqlError("Record not found or changed by another user");
        }
        return true;
    } catch (const SqlError& error) {
        lastApplyError = error.what();
        return false;
    }
}

int ClientDataSet::ApplyUpdates(int maxErrors) {
    CheckActive();
    CheckBrowseMode();
    lastApplyError.clear();
    SqlConnectionUse use(*Provider->DataSet->SQLConnection);
    int errors = 0;
    // A negative maxErrors never stops the loops; with 0 they stop after the first failure, since
    // errors 1 > 0.
    const auto tooMany = [&] { return maxErrors >= 0 && errors > maxErrors; };
    // Deletes go first, then inserts and updates in record order; failed rows keep their status so
    // a later call tries them again.
    for (auto record = deleted.begin(); record != deleted.end() && !tooMany();) {
        if (ApplyOne(use.Session(), *record)) {
            record = deleted.erase(record);
        } else {
            ++errors;
            ++record;
        }
    }
    for (Record& record : records) {
        if (tooMany()) {
            break;
        }
        if (record.status == RowStatus::Unmodified) {
            continue;
        }
        if (ApplyOne(use.Session(), record)) {
            record.status = RowStatus::Unmodified;
            // The applied values become the original, which the next Update or Delete is built
            // from.
            record.original = record.values;
        } else {
            ++errors;
        }
    }
    return errors;
}

void ClientDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    if (ChangeCount() > 0) {
        throw SqlError("Must apply updates before refreshing data");
    }
    // Emptying records while fetched is false makes the next access reread, with no appended rows
    // left to carry over.
    records.clear();
    fetched = false;
    current = 0;
    eof = false;
}

}  // namespace emitdav::data
