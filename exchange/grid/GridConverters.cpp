/*
 * Turns grid cell text into a number, a date or a date and time. Each parser trims control
 * characters, tries the German form first and then one fallback. The number parser ends in 0,
 * while the date parsers end in ConversionError, built by refuse from the whole original cell
 * text.
 */
#include "exchange/grid/GridConverters.h"

#include "platform/text/GermanFormat.h"
#include "platform/text/Text.h"

#include <QRegularExpression>

namespace {

[[noreturn]] void refuse(const QString& text, const char* what)
{
    throw ConversionError((QLatin1Char('\'') + text + QStringLiteral("' ist kein gültiges ")
                           + QLatin1String(what)).toStdString());
}

// Any piece that is not an integer is refused as "Datum", naming the full cell rather than the
// piece.
int wholeNumber(const QString& piece, const QString& text)
{
    bool ok = false;
    const int n = piece.toInt(&ok);
    if (!ok)
        refuse(text, "Datum");
    return n;
}

} // namespace

double feldinfloat(const QString& text)
{
    const QString cut = text::trimControls(text.left(15));
    if (const auto v = german::strToFloat(cut))
        return *v;
    // Second try for dot decimals: "12.50" fails the German parse, becomes "12,50" and gives 12.5.
    QString dotted = cut;
    dotted.replace(QLatin1Char('.'), QLatin1Char(','));
    return german::strToFloat(dotted).value_or(0.0);
}

QDate feldindatum(const QString& text)
{
    const QString cut = text::trimControls(text.left(10));
    static const QRegularExpression germanDate(QStringLiteral(R"(^\d{1,2}\.\d{1,2}\.\d{4}$)"));
    if (germanDate.match(cut).hasMatch()) {
        if (const auto t = german::strToDateTime(cut))
            return t->date();
    }
    // Month first: 12/31/2023.
    const QDate d(wholeNumber(cut.right(4), text), wholeNumber(cut.mid(0, 2), text), wholeNumber(cut.mid(3, 2), text));
    if (!d.isValid())
        refuse(text, "Datum");
    return d;
}

QDateTime gridDateTime(const QString& text)
{
    const QString t = text::trimControls(text);
    if (const auto dt = german::strToDateTime(t))
        return *dt;
    // Slash or dot between the parts, and optional seconds. "2023/12/31 18:05" leaves capture 6
    // empty, which toInt turns into 0 seconds.
    static const QRegularExpression yearFirst(
        QStringLiteral(R"(^(\d{4})[/.](\d{1,2})[/.](\d{1,2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2}))?$)"));
    if (const auto m = yearFirst.match(t); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time = m.captured(4).isEmpty()
            ? QTime(0, 0)
            : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // An impossible date or time, such as month 13, falls through to refuse.
        if (d.isValid() && time.isValid())
            return QDateTime(d, time);
    } else if (const auto m = timeOnly.match(t); m.hasMatch()) {
        const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }
    refuse(text, "Datum mit Uhrzeit");
}
