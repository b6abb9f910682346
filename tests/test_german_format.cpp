/*
 * Converts dates, times and floating-point numbers to and from German text forms (day.month.year,
 * decimal comma) and checks which inputs are rejected.
 */
#include "platform/text/GermanFormat.h"

#include <gtest/gtest.h>

TEST(GermanFormat, DateTimeTexts)
{
    EXPECT_EQ(german::dateTimeToStr(QDateTime(QDate(2026, 3, 4), QTime(7, 8, 9))), "04.03.2026 07:08:09");
    // At midnight the time part is left out entirely.
    EXPECT_EQ(german::dateTimeToStr(QDateTime(QDate(2026, 3, 4), QTime(0, 0))), "04.03.2026");
    EXPECT_EQ(german::strToDateTime("04.03.2026 07:08:09"), QDateTime(QDate(2026, 3, 4), QTime(7, 8, 9)));
    // One-digit day and month are accepted, and a date without a time reads as midnight.
    EXPECT_EQ(german::strToDateTime("4.3.2026"), QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    EXPECT_FALSE(german::strToDateTime("2026-03-04").has_value());
    // ISO order and a day that does not exist in the month both give nullopt.
    EXPECT_FALSE(german::strToDateTime("31.02.2026").has_value());
}

TEST(GermanFormat, FloatTexts)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{12.5, "12,5"}, {-3, "-3"}, {0.0001, "0,0001"}, {1e-5, "1E-5"}, {1e20, "1E20"},
                 {1.0 / 3.0, "0,333333333333333"}, {123456789012345.0, "123456789012345"}};
    for (const auto& c : cases)
        EXPECT_EQ(german::floatToStr(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(GermanFormat, ReadsNumbersWithDecimalComma)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"12,50", 12.5}, {" -3 ", -3.0}, {",5", 0.5}, {"1E3", 1000.0}, {"12.50", std::nullopt},
                 {"1.234,56", std::nullopt}, {"1,234,56", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
                 {",", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(german::strToFloat(QString::fromLatin1(c.text)), c.value) << c.text;
    // Text that cannot be read yields the given default.
    EXPECT_EQ(german::strToFloatDef(QStringLiteral("x"), 7.0), 7.0);
}
