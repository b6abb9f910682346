#pragma once

#include <QByteArray>
#include <QVariant>
#include <vector>

// A small Excel 97-2003 file (BIFF8 in a compound file) with one worksheet, for the
// spreadsheet intake. Texts become shared strings, numbers number cells, null values stay
// empty. A protected file carries the encryption record in place of readable cells.
QByteArray xlsFile(const std::vector<std::vector<QVariant>>& rows, bool passwordProtected = false);
