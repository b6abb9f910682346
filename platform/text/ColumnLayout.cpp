/*
 * Stores a grid's column list as numbered keys in one ini section and reads it back, reporting
 * entries that do not parse instead of failing. write rebuilds the section from scratch, so the
 * count and the entries always agree afterwards; read follows the count through Spalte1..N, skips
 * entries it cannot use and reports them through the optional flag.
 */
#include "platform/text/ColumnLayout.h"

#include "platform/text/IniFile.h"

namespace layout {

void write(IniFile& ini, const QString& section, const std::vector<Column>& columns)
{
    // Erasing first removes entries left from a longer earlier layout; writeString then adds the
    // section again at the end of the file.
    ini.eraseSection(section);
    ini.writeString(section, QStringLiteral("Anzahl"), QString::number(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Example: {field "Preis", width 80, title "Preis €"} is stored as "Preis", TAB, "80",
        // TAB, "Preis €".
        const QString entry = columns[i].field + QLatin1Char('\t') + QString::number(columns[i].width)
            + QLatin1Char('\t') + columns[i].title;
        ini.writeString(section, QStringLiteral("Spalte%1").arg(i + 1), entry);
    }
}

std::vector<Column> read(const IniFile& ini, const QString& section, bool* damaged)
{
    bool bad = false;
    std::vector<Column> columns;
    const QString countText = ini.readString(section, QStringLiteral("Anzahl"), QString());
    bool ok = false;
    const int count = countText.toInt(&ok);
    // A missing count is not damage by itself, but "abc" or "-1" is; when ok is false the loop
    // below does not run.
    if (!countText.isEmpty() && (!ok || count < 0))
        bad = true;
    for (int i = 1; ok && i <= count; ++i) {
        const QStringList parts =
            ini.readString(section, QStringLiteral("Spalte%1").arg(i), QString()).split(QLatin1Char('\t'));
        // split always yields at least one part, so a missing SpalteN reads as an empty field and
        // counts as damage.
        const QString field = parts[0].trimmed();
        bool widthOk = true;
        // A missing width part gives 0, which means the view sizes the column; an empty or
        // non-numeric width part is damage.
        const int width = parts.size() > 1 ? parts[1].toInt(&widthOk) : 0;
        if (field.isEmpty() || !widthOk) {
            bad = true;
            continue;
        }
        // Without a third part the title falls back to the field name.
        columns.push_back({field, parts.size() > 2 ? parts[2] : field, width});
    }
    // Entries with no count mean the section exists but is not a layout; the result is then empty.
    if (countText.isEmpty() && !ini.keys(section).isEmpty())
        bad = true;
    if (damaged)
        *damaged = bad;
    return columns;
}

} // namespace layout
