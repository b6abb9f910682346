/*
 * Reads grid cell text as numbers and dates for staging, trying the German format first and a
 * fallback after it.
 */
#include "exchange/bridge/Cells.h"

#include "platform/text/GermanFormat.h"
#include "platform/text/Text.h"

#include <stdexcept>

namespace bridge::cells {

double feldinfloat(const QString& cell)
{
    QString text = text::trimControls(cell.left(15));
    if (const auto v = german::strToFloat(text))
        return *v;
    // Fallback for a point as decimal separator; a text that neither reading accepts gives 0.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return german::strToFloat(text).value_or(0.0);
}

QDate feldindatum(const QString& cell)
{
    const QString text = text::trimControls(cell.left(10));
    if (const auto t = german::strToDateTime(text))
        return t->date();
    bool okMonth = false, okDay = false, okYear = false;
    // Month first, by fixed places: e.g. "03/15/2024" gives month 3, day 15, year 2024.
    const QDate d(text.right(4).toInt(&okYear), text.mid(0, 2).toInt(&okMonth), text.mid(3, 2).toInt(&okDay));
    if (!okMonth || !okDay || !okYear || !d.isValid())
        throw std::runtime_error(("'" + text + "' ist kein gültiges Datum").toStdString());
    return d;
}

} // namespace bridge::cells
