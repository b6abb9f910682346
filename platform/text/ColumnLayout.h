#pragma once

#include <QString>
#include <vector>

class IniFile;

// The column layout of a grid as it is kept in a section of an ini file: which fields, in
// which order, with which width and title. Read and written without any widget, so that an
// export can follow the layout a user saved.
namespace layout {

struct Column {
    QString field;
    QString title;
    int width = 0; // 0: as the view sizes it
};

// Keys "Anzahl" and "Spalte1" ... "SpalteN" = field TAB width TAB title.
void write(IniFile& ini, const QString& section, const std::vector<Column>& columns);

// The columns of the section; empty when it holds none. `damaged` (when given) is set when
// the section exists but its entries do not read as a layout.
std::vector<Column> read(const IniFile& ini, const QString& section, bool* damaged = nullptr);

} // namespace layout
