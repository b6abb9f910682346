#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// A spreadsheet that cannot be read; the text says why, in German.
class SpreadsheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first worksheet of an Excel 97-2003 file (".xls") as rows of cell texts, as the grid
// shows them: numbers and dates in German form, empty cells as empty texts.
std::vector<QStringList> readSpreadsheet(const QString& path);
