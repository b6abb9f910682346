#pragma once

#include <QString>

namespace db {
class Connection;
struct ConnectionValues;
}

// The embedded ERP database (SQLite) for a machine without SQL Server.
namespace erp {

// When the open SQLite file holds no table yet, lays out the ERP installation's tables and the
// basic rows an installation has. Returns true when it did; any other dialect is left alone.
// Throws db::DbError when laying out fails (nothing is kept then).
bool createEmbeddedWhenEmpty(db::Connection& erp);

// The embedded ERP's own indexes for the look-ups by shop (duplicate checks, status passes,
// review page, payment kinds) and the planner figures that make SQLite use them as SQL Server
// uses its statistics. Runs after the schema upgrade, whose columns they need; what exists
// stays, and figures that an ANALYZE wrote are kept. Any other dialect is left alone.
void addEmbeddedLookups(db::Connection& erp);

// The embedded ERP file that the values name when it does not exist; empty when it exists, when
// no file is named and for SQL Server.
QString missingEmbeddedFile(const db::ConnectionValues& values, const QString& programFolder);
// The German message about such a file.
QString missingFileText(const QString& file);

} // namespace erp
