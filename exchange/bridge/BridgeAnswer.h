#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class AssignmentGrid;

// Reading what the bridge script answers: a header line of column names and one line per
// result row, fields separated by ";", or the same rows as JSON. An answer that is not such a
// table (an HTML page, a PHP message, a cut-off or ragged text) is refused as a whole, so no
// part of it is ever handed over.
namespace bridge {

// Why an answer was refused; the message is German and names what was wrong.
class AnswerError : public std::runtime_error {
public:
    explicit AnswerError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct AnswerTable {
    QStringList header;
    std::vector<QStringList> rows;

    // The column of a name (exact), -1 when missing.
    int column(const QString& name) const { return static_cast<int>(header.indexOf(name)); }
};

enum class Encoding {
    Utf8,       // the whole answer is UTF-8
    Detect,     // UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252
};

// Largest answer the program reads; a larger one is broken off as it arrives.
inline constexpr qint64 kMaxAnswerBytes = 32 * 1024 * 1024;

// The text of an answer in the given encoding (a UTF-8 byte-order mark is dropped).
QString decodeAnswer(const QByteArray& bytes, Encoding encoding);

// Splits a ";"-separated answer. A field in double quotes may hold ";", line breaks and
// doubled quotes; an unquoted NULL is the script's form of an empty database value. Every
// line must end with a line break (the script ends each one), so a cut-off answer is noticed.
// Raises AnswerError for an empty answer, an HTML page, a PHP message, a row whose field
// count differs from the header's, or a cut-off answer.
AnswerTable readText(const QString& answer);

// The same for an answer read by column position: it must have at least `columns` columns.
// The message of an error names `what` first ("Bestellung 1002: Antwort ist leer").
AnswerTable readText(const QString& answer, int columns, const QString& what);

// Reads the JSON form: an array of objects, one per row, members named like the columns;
// null reads as an empty text, numbers as written. Raises AnswerError when it is not that.
AnswerTable readJson(const QByteArray& answer);

// Puts an answer into the assignment grid as read: header in row 0, NULL as an empty cell.
void loadAnswer(AssignmentGrid& grid, const AnswerTable& table);

} // namespace bridge
