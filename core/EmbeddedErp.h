#pragma once

namespace db {
class Connection;
}

// The embedded ERP database (SQLite) for a machine without SQL Server.
namespace erp {

// When the open SQLite file holds no table yet, lays out the ERP installation's tables and the
// basic rows an installation has. Returns true when it did; any other dialect is left alone.
// Throws db::DbError when laying out fails (nothing is kept then).
bool createEmbeddedWhenEmpty(db::Connection& erp);

} // namespace erp
