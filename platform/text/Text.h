#pragma once

#include <QString>

namespace text {

// Blanks and control characters (codes 0 to 32) taken off both ends.
QString trimControls(const QString& s);

// The text cut to a width in UTF-16 units (as nvarchar counts) without splitting a
// surrogate pair; a width of 0 or less keeps it whole. The one width cutter of the program.
QString cutToWidth(const QString& s, int width);

// The text as one line: line breaks, tabs and every other control character written as
// escapes ("\\n", "\\r", "\\t", "\\x1B", "\\u2028"); anything else stays as it is.
QString oneLine(const QString& s);

} // namespace text
