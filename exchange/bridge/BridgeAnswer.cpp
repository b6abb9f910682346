/*
 * Turns the bytes a bridge script answers into a header and rows, or refuses the whole answer with
 * an AnswerError. decodeAnswer chooses the encoding, refuseNonTable rejects PHP messages and HTML
 * pages, and TextReader splits the ;-separated form with its quoting. readText then requires every
 * row to have the header's field count. readJson builds the same table from a JSON array of
 * objects, and loadAnswer copies a table into the assignment grid.
 */
#include "exchange/bridge/BridgeAnswer.h"

#include "exchange/grid/AssignmentGrid.h"
#include "platform/text/Cp1252.h"
#include "platform/text/Json.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace bridge {
namespace {

// How PHP starts a message it prints into the page (with or without HTML error texts).
const QRegularExpression kPhpMessage(
    QStringLiteral(R"(^\s*(?:<br\s*/?>\s*)?(?:<b>)?(?:PHP )?(Warning|Notice|Deprecated|Fatal error|Parse error|)"
                   R"(Strict Standards|Catchable fatal error)(?:</b>)?:)"),
    QRegularExpression::CaseInsensitiveOption);

// A short, one-line excerpt for the log, without HTML tags.
QString excerpt(const QString& text)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString plain = text;
    plain.remove(tags);
    plain.replace(blanks, QStringLiteral(" "));
    plain = plain.trimmed();
    // A line longer than 160 characters is cut to its first 160, followed by ...
    return plain.size() > 160 ? plain.left(160) + QStringLiteral("...") : plain;
}

// Refuses what is evidently no table: a PHP message anywhere at a line start, an HTML page.
void refuseNonTable(const QString& answer)
{
    qsizetype start = 0;
    // Lines are split at every \n without regard to quoting, so the anchored pattern also sees
    // lines that lie inside quoted fields.
    while (start < answer.size()) {
        qsizetype end = answer.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = answer.size();
        const QString line = answer.mid(start, end - start);
        if (kPhpMessage.match(line).hasMatch())
            throw AnswerError(QStringLiteral("Antwort enthält eine PHP-Meldung: ") + excerpt(line));
        start = end + 1;
    }
    // Only the start of the answer decides whether it is HTML: its first 200 characters, trimmed,
    // beginning with <.
    const QString head = answer.left(200).trimmed();
    if (head.startsWith(QLatin1Char('<')))
        throw AnswerError(QStringLiteral("Antwort ist eine HTML-Seite statt Daten: ") + excerpt(answer.left(400)));
}

class TextReader {
public:
    explicit TextReader(const QString& answer) : s_(answer) {}

    std::vector<QStringList> lines()
    {
        std::vector<QStringList> out;
        QStringList fields;
        QString field;
        bool quoted = false; // the field began with a quote
        bool inQuotes = false;
        // lineOpen tells a blank line apart from a line that held only an empty quoted field (a
        // pair of quotes before the line break); such a line still yields one empty field.
        bool lineOpen = false;
        const auto endField = [&] {
            // Only an unquoted NULL reads as empty, so NULL written in quotes stays the text NULL.
            fields.append(!quoted && field == QLatin1String("NULL") ? QString() : field);
            field.clear();
            quoted = false;
        };
        for (qsizetype i = 0; i < s_.size(); ++i) {
            const QChar c = s_.at(i);
            if (inQuotes) {
                // Inside quotes every character is kept, line breaks included; a doubled quote
                // gives one quote, and a single quote closes the quoting.
                if (c != QLatin1Char('"'))
                    field.append(c);
                else if (i + 1 < s_.size() && s_.at(i + 1) == QLatin1Char('"'))
                    field.append(s_.at(++i));
                else
                    inQuotes = false;
                continue;
            }
            // A \r is dropped only when it comes right before \n; anywhere else it stays part of
            // the field.
            if (c == QLatin1Char('\r') && i + 1 < s_.size() && s_.at(i + 1) == QLatin1Char('\n'))
                continue;
            if (c == QLatin1Char('\n')) {
                endField();
                // A line without any content is no row.
                if (!(fields.size() == 1 && fields.first().isEmpty() && !lineOpen))
                    out.push_back(fields);
                fields.clear();
                lineOpen = false;
                continue;
            }
            lineOpen = true;
            if (c == QLatin1Char(';')) {
                endField();
            } else if (c == QLatin1Char('"') && field.isEmpty() && !quoted) {
                quoted = inQuotes = true;
            } else {
                field.append(c);
            }
        }
        // Anything still pending here means the last line had no line break, as with a;b at the
        // very end or a quote left open.
        if (inQuotes || lineOpen || !field.isEmpty() || quoted)
            throw AnswerError(QStringLiteral("Antwort ist unvollständig (die letzte Zeile bricht ab)"));
        return out;
    }

private:
    const QString& s_;
};

} // namespace

QString decodeAnswer(const QByteArray& bytes, Encoding encoding)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(body);
    // Detect decodes strictly once; if any part of the body is not valid UTF-8, the whole body is
    // read as Windows-1252, never a mix of both.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    return utf8.hasError() ? cp1252::decode(body) : text;
}

AnswerTable readText(const QString& answer)
{
    if (answer.trimmed().isEmpty())
        throw AnswerError(QStringLiteral("Antwort ist leer"));
    refuseNonTable(answer);
    std::vector<QStringList> lines = TextReader(answer).lines();
    if (lines.empty())
        throw AnswerError(QStringLiteral("Antwort ist leer"));
    AnswerTable table;
    table.header = std::move(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].size() != table.header.size())
            throw AnswerError(QStringLiteral("Antwort: Zeile %1 hat %2 Felder statt %3")
                                  .arg(i + 1)
                                  .arg(lines[i].size())
                                  .arg(table.header.size()));
        table.rows.push_back(std::move(lines[i]));
    }
    return table;
}

AnswerTable readText(const QString& answer, int columns, const QString& what)
{
    AnswerTable table;
    try {
        table = readText(answer);
    } catch (const AnswerError& e) {
        throw AnswerError(what + QStringLiteral(": ") + e.message());
    }
    // Extra columns are accepted; only fewer than columns is refused.
    if (table.header.size() < columns)
        throw AnswerError(what + QStringLiteral(": Antwort hat %1 Spalten statt mindestens %2").arg(table.header.size()).arg(columns));
    return table;
}

AnswerTable readJson(const QByteArray& answer)
{
    if (answer.trimmed().isEmpty())
        throw AnswerError(QStringLiteral("Antwort ist leer"));
    // Only the first 4096 bytes, decoded with Detect on their own, are checked for PHP messages or
    // HTML.
    refuseNonTable(decodeAnswer(answer.left(4096), Encoding::Detect));
    const std::optional<json::Value> doc = json::parse(answer);
    if (!doc || !doc->isArray())
        throw AnswerError(QStringLiteral("Antwort ist kein JSON-Array von Zeilen"));
    AnswerTable table;
    for (const json::Value& item : doc->items()) {
        if (!item.isObject())
            throw AnswerError(QStringLiteral("Antwort: eine Zeile ist kein JSON-Objekt"));
        // The first object's member names, in their order, become the header.
        if (table.rows.empty() && table.header.isEmpty()) {
            for (const json::Member& m : item.members())
                table.header.append(m.name);
        }
        if (static_cast<qsizetype>(item.members().size()) != table.header.size())
            throw AnswerError(QStringLiteral("Antwort: Zeile %1 hat %2 Felder statt %3")
                                  .arg(table.rows.size() + 2)
                                  .arg(item.members().size())
                                  .arg(table.header.size()));
        QStringList row;
        for (const QString& name : table.header) {
            const json::Value* v = item.find(name);
            if (!v)
                throw AnswerError(QStringLiteral("Antwort: Zeile %1 fehlt das Feld %2").arg(table.rows.size() + 2).arg(name));
            // JSON null becomes an empty text, just as an unquoted NULL does in the text form.
            row.append(v->isNull() ? QString() : v->text());
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

void loadAnswer(AssignmentGrid& grid, const AnswerTable& table)
{
    std::vector<QStringList> lines{table.header};
    lines.insert(lines.end(), table.rows.begin(), table.rows.end());
    grid.load(DelimitedText::fromRows(lines));
}

} // namespace bridge
