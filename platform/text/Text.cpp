/*
 * Small text helpers: trimming blanks and control characters off both ends, cutting to a width in
 * UTF-16 units, and escaping control and line-separator characters so a text fits on one line.
 */
#include "platform/text/Text.h"

#include <algorithm>

namespace text {

QString trimControls(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString cutToWidth(const QString& s, int width)
{
    if (width <= 0 || s.size() <= width)
        return s;
    qsizetype n = width;
    // If the last kept unit opens a surrogate pair, it is dropped too: for "a", "b" and a
    // surrogate pair, width 3 gives "ab", not "ab" plus a lone high surrogate.
    if (s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

namespace {

bool breaksLine(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString oneLine(const QString& s)
{
    if (std::none_of(s.cbegin(), s.cend(), [](QChar c) { return breaksLine(c.unicode()); }))
        return s;
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!breaksLine(u))
            out += c;
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else
            out += (u <= 0xFF ? QStringLiteral("\\x") : QStringLiteral("\\u"))
                + QString::number(u, 16).toUpper().rightJustified(u <= 0xFF ? 2 : 4, QLatin1Char('0'));
    }
    return out;
}

} // namespace text
