/*
 * Converts dates, times and floating-point numbers to and from the texts a German Windows
 * installation uses, independent of this process's locale. The writers zero-pad date fields and
 * reshape the C general number form into the comma form with a short exponent. strToFloat rewrites
 * a German number into C syntax character by character and hands it to a locale-independent
 * conversion. strToDateTime matches one fixed pattern and lets QDate and QTime reject impossible
 * values.
 */
#include "platform/text/GermanFormat.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace german {

QString dateToStr(const QDate& d)
{
    return QStringLiteral("%1.%2.%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString timeToStr(const QTime& t)
{
    return QStringLiteral("%1:%2:%3")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString dateTimeToStr(const QDateTime& t)
{
    const QTime time = t.time();
    // Milliseconds count too: 00:00:00.500 keeps the time part and shows as "00:00:00".
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0 && time.msec() == 0)
        return dateToStr(t.date());
    return dateToStr(t.date()) + QLatin1Char(' ') + timeToStr(time);
}

QString floatToStr(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // As printf's "%.15G" writes it, without going through the C locale.
    char buf[64];
    // Example: 1e20 gives "1e+20", upper-cased to "1E+20"; 1e-5 gives "1E-05"; 12.5 gives "12.5".
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, r.ptr - buf).toUpper();
    // C writes "1E+20" and "1E-05"; the German general form is "1E20" and "1E-5".
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    if (e >= 0) {
        QString mantissa = s.left(e);
        QString exponent = s.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        // Drops the exponent's sign character, which the general form always writes; the minus is
        // re-added below.
        exponent.remove(0, 1);
        // Leading zeros go but one digit stays: "-05" becomes "5" and is written "E-5".
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        s = mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    // Done after the exponent handling, so "12.5" becomes "12,5".
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

namespace {

// Blanks around a number: tab, line feed, vertical tab, form feed, return and space.
bool blank(QChar c)
{
    const char16_t u = c.unicode();
    // Characters 9 through 13 cover tab, line feed, vertical tab, form feed and return.
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool digit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

// "[+-]digits[,digits][E[+-]digits]" between blanks, with a digit before or after the comma;
// read by hand, as it is read for every cell of an import.
std::optional<double> strToFloat(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && blank(text[i]))
        ++i;
    QByteArray c;
    c.reserve(n + 2);
    // Only ASCII signs and digits are taken, so narrowing to char loses nothing.
    const auto take = [&] { c.append(char(text[i++].unicode())); };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        take();
    const qsizetype whole = i;
    while (i < n && digit(text[i]))
        take();
    bool digits = i > whole;
    // A number starting at the comma gets a leading zero: ",5" becomes "0.5".
    if (!digits)
        c.append('0');
    if (i < n && text[i] == u',') {
        const qsizetype fraction = ++i;
        // The dot is added only before a digit, so "5," becomes "5" and is still accepted.
        if (i < n && digit(text[i]))
            c.append('.');
        while (i < n && digit(text[i]))
            take();
        // Digits are needed on at least one side of the comma: "," or "+" alone gives nullopt.
        digits = digits || i > fraction;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        c.append('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            take();
        const qsizetype exponent = i;
        while (i < n && digit(text[i]))
            take();
        // An exponent mark without digits, as in "1E" or "1E+", is rejected.
        if (i == exponent)
            return std::nullopt;
    }
    while (i < n && blank(text[i]))
        ++i;
    // Any leftover character rejects the text: "1.000" stops at the dot and gives nullopt.
    if (i < n || !digits)
        return std::nullopt;
    bool ok = false;
    const double v = c.toDouble(&ok); // locale-independent
    // A failed conversion or an infinite result, such as from "1E999", both give nullopt.
    if (!ok || std::isinf(v))
        return std::nullopt;
    return v;
}

double strToFloatDef(const QString& text, double fallback)
{
    return strToFloat(text).value_or(fallback);
}

std::optional<QDateTime> strToDateTime(const QString& text)
{
    // Static, so the pattern is compiled once; day and month take one or two digits, the year
    // four, seconds are optional.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Example: "5.3.2024 7:05" gives 05.03.2024 07:05:00, since a missing seconds group reads as
    // 0; "31.02.2024" or hour 24 fails the validity check below.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime t = m.captured(4).isEmpty()
        ? QTime(0, 0)
        : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

} // namespace german
