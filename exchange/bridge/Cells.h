#pragma once

#include <QDate>
#include <QString>

// The readings of number and date cells that the staging imports use.
namespace bridge::cells {

// The first 15 characters, trimmed, as a German number; with "." read as "," when that
// fails; 0 when neither reads.
double feldinfloat(const QString& cell);

// The first 10 characters, trimmed, as a German date, else month first (MM?DD?YYYY);
// raises std::runtime_error when neither reads.
QDate feldindatum(const QString& cell);

} // namespace bridge::cells
