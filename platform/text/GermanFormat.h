#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Number and date texts as a German Windows installation writes and reads them,
// whatever the locale of this process is.
namespace german {

// "dd.MM.yyyy hh:mm:ss"; the time is left out when it is exactly midnight.
QString dateTimeToStr(const QDateTime& t);
QString dateToStr(const QDate& d);   // "dd.MM.yyyy"
QString timeToStr(const QTime& t);   // "hh:mm:ss"

// General float form with 15 significant digits and a decimal comma ("12,5", "1E20").
QString floatToStr(double v);

// Reads a number with a decimal comma (no thousands separators), blanks around it allowed.
std::optional<double> strToFloat(const QString& text);
double strToFloatDef(const QString& text, double fallback);

// Reads "dd.MM.yyyy", "dd.MM.yyyy hh:mm" or "dd.MM.yyyy hh:mm:ss".
std::optional<QDateTime> strToDateTime(const QString& text);

} // namespace german
