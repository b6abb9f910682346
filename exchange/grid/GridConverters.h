#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <stdexcept>

// A grid cell that does not read as the date or time it must be.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The number of a grid cell: its first 15 characters, trimmed, as a German number; failing
// that with every "." read as ","; failing that 0.
double feldinfloat(const QString& text);

// The date of a grid cell: its first 10 characters, trimmed, as a German date; failing that
// month first (characters 1-2 the month, 4-5 the day, the last four the year). Raises
// ConversionError for anything else.
QDate feldindatum(const QString& text);

// A date and time as the German locale writes it ("31.12.2023 18:05:00", the time optional),
// or year first ("2023/12/31 18:05"); a time alone ("18:05:00") lies on 30.12.1899.
// Raises ConversionError.
QDateTime gridDateTime(const QString& text);
