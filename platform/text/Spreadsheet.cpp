/*
 * Reads the first worksheet of an old-format Excel file (.xls) through FreeXL into rows of texts,
 * and turns every failure into a SpreadsheetError whose German message names the file. Handle owns
 * the FreeXL handle so it is closed on every exit after a successful open, including the throws.
 * readSpreadsheet checks size, password, sheet count and dimensions before it walks every cell,
 * and cellText renders numbers and dates in GermanFormat's forms.
 */
#include "platform/text/Spreadsheet.h"

#include "platform/text/GermanFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace {

[[noreturn]] void refuse(const QString& text)
{
    throw SpreadsheetError(text.toStdString());
}

// What lies in a file that FreeXL does not take, for a message a person understands.
QString whatItIs(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("ist nicht lesbar");
    // Up to the first 512 bytes, trimmed and lower-cased, decide the message.
    const QByteArray head = f.read(512).trimmed().toLower();
    if (head.isEmpty())
        return QStringLiteral("ist leer");
    // HTML and ZIP are checked before the separator test, since such heads can also contain commas
    // or semicolons.
    if (head.startsWith("<") || head.contains("<html") || head.contains("<table"))
        return QStringLiteral("ist keine Excel-Datei, sondern eine HTML-Seite");
    // A .xlsx file is a ZIP archive, whose header starts with "PK".
    if (head.startsWith("pk"))
        return QStringLiteral("ist keine Excel-97-2003-Datei (.xls), sondern ein neueres Format (.xlsx)");
    if (head.contains(';') || head.contains(',') || head.contains('\t'))
        return QStringLiteral("ist keine Excel-Datei, sondern eine Textdatei (CSV)");
    return QStringLiteral("ist keine lesbare Excel-Datei (.xls)");
}

class Handle {
public:
    explicit Handle(const QString& path)
    {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &h_);
        if (rc != FREEXL_OK) {
            h_ = nullptr;
            refuse(QFileInfo(path).fileName() + QLatin1Char(' ') + whatItIs(path));
        }
    }
    ~Handle()
    {
        if (h_)
            freexl_close(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const void* get() const { return h_; }

private:
    const void* h_ = nullptr;
};

QString dateText(const char* iso)
{
    const QString t = QString::fromUtf8(iso);
    // Example: "2024-03-05 00:00:00" becomes "05.03.2024", since midnight drops the time; a text
    // that matches neither form is kept as it is.
    const QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (dt.isValid())
        return german::dateTimeToStr(dt);
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        return german::dateToStr(d);
    return t;
}

QString cellText(const FreeXL_CellValue& v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        // Doubles take the German form: 12.5 becomes "12,5".
        return german::floatToStr(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(v.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        return dateText(v.value.text_value);
    case FREEXL_CELL_TIME:
        // Times are kept as FreeXL writes them.
        return QString::fromUtf8(v.value.text_value);
    default:
        // Empty cells and any other type give an empty text.
        return QString();
    }
}

} // namespace

std::vector<QStringList> readSpreadsheet(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // QFileInfo reports size 0 for a missing file too, so that case is also refused as empty.
    if (QFileInfo(path).size() == 0)
        refuse(name + QStringLiteral(" ist leer"));
    const Handle h(path);
    unsigned int info = 0;
    if (freexl_get_info(h.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        refuse(name + QStringLiteral(" ist kennwortgeschützt und kann nicht gelesen werden"));
    // info is reused; a sheet count of 0 or a failed query is refused.
    if (freexl_get_info(h.get(), FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
        refuse(name + QStringLiteral(" enthält kein Tabellenblatt"));
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Only the worksheet at index 0 is read.
    if (freexl_select_active_worksheet(h.get(), 0) != FREEXL_OK
        || freexl_worksheet_dimensions(h.get(), &rows, &columns) != FREEXL_OK)
        refuse(name + QStringLiteral(" enthält kein lesbares Tabellenblatt"));
    std::vector<QStringList> out;
    out.reserve(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList row;
        // Every row gets exactly columns entries, so the result is rectangular.
        row.reserve(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h.get(), r, c, &v) != FREEXL_OK)
                refuse(name + QStringLiteral(" ist beschädigt (Zeile %1, Spalte %2)").arg(r + 1).arg(c + 1));
            row.append(cellText(v));
        }
        out.push_back(std::move(row));
    }
    return out;
}
