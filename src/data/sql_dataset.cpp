/*
 * Runs a statement once, holding its connection only for that call.
 */
#include "data/sql_dataset.h"

namespace emitdav::data {

std::int64_t SqlQuery::ExecSQL() {
    SqlConnectionUse use(*SQLConnection);
    return use.Session().Prepare(SQL)->Execute({}).RowsAffected;
}

}  // namespace emitdav::data
