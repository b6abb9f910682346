/*
 * Reads JSON values as text or as German-format numbers, rounds commercially with a small bias
 * away from zero, and converts the two record and value-list pairs in both directions. Problems
 * found while converting the settings list go to the log given at construction.
 */
#include "core/GF.h"

#include "core/Log.h"
#include "platform/text/GermanFormat.h"

#include <array>
#include <cmath>

TGF::TGF(Log& log) : log_(log) {}

// ---- JSON values

QString TGF::GetValueFromJsonObject(const json::Value& JO, const QString& Bezeichner)
{
    const json::Value* v = JO.find(Bezeichner);
    if (!v)
        return {};
    const QString text = v->text();
    return text.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0 ? QString() : text;
}

QString TGF::GetValueFromJson(const json::Value& JV, const QString& Bezeichner)
{
    if (!JV.isObject())
        throw json::TypeError();
    return GetValueFromJsonObject(JV, Bezeichner);
}

double TGF::GetNumberFromJsonObject(const json::Value& JO, const QString& Bezeichner)
{
    const json::Value* v = JO.find(Bezeichner);
    if (!v)
        return 0;
    // Only the first 17 characters are read, and a dot becomes a comma first: "12.5" is handed on
    // as "12,5". A parse that yields nothing gives 0.
    QString text = v->text().left(17);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return german::strToFloat(text).value_or(0);
}

// ---- rounding

double TGF::roundkfm(double alterwert, int kommastellen)
{
    static constexpr std::array<double, 7> factors{1, 10, 100, 1000, 10000, 100000, 1000000};
    // kommastellen -2 picks factor 100. Any value outside 0 to -6, including a positive one, uses
    // factor 1 and so rounds to whole numbers.
    const int i = -kommastellen;
    const double f = i >= 0 && i < int(factors.size()) ? factors[std::size_t(i)] : 1;
    // The bias just above a half lets values stored just below a half round up.
    double t = 0;
    // Example with kommastellen -2: 2.345 times 100 is just under 234.5; adding 0.5000001 gives
    // just over 235, which truncates to 235 and returns 2.35. Negative values mirror this, so
    // -2.345 gives -2.35. Zero keeps t at 0.
    if (alterwert > 0)
        t = alterwert * f + 0.5000001;
    else if (alterwert < 0)
        t = alterwert * f - 0.5000001;
    return std::trunc(t) / f;
}

// ---- value lists

void TGF::LARLISTtoRECORD()
{
    // The record built from the list replaces LAR as a whole, so Adressebild is saved first and
    // put back afterwards.
    const QString bild = LAR.Adressebild;
    LAR = wertliste::lieferanschrift(LARLIST);
    LAR.Adressebild = bild;
}

void TGF::RSELISTtoRECORD()
{
    QStringList problems;
    RSE = wertliste::sonstigeEinstellungen(RSELIST, problems);
    for (const QString& p : problems)
        log_.writelogentry(QStringLiteral("Sonstige_Einstellungen: ") + p);
}
