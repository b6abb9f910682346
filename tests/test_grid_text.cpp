// Delimited text and the grid's number and date converters.
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/GridConverters.h"
#include "platform/text/DelimitedText.h"

#include <gtest/gtest.h>

namespace {

// Copies a parsed text cell by cell, using each row's own cell count, so ragged rows keep their
// lengths.
std::vector<QStringList> rowsOf(const DelimitedText& t)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t.cellCount(r); ++c)
            row.append(t.cell(r, c));
        rows.push_back(row);
    }
    return rows;
}

struct ParseCase {
    const char* name;
    QByteArray bytes;
    std::vector<QStringList> rows;
};

TEST(DelimitedText, SplitsQuotedFieldsAndLineEnds)
{
    // A final line break adds no empty row, but an empty line in between gives one row with one
    // empty cell. A lone CR ends a row. A quote inside an unquoted cell is kept as text. An
    // unclosed quote swallows the rest of the input, including the line break.
    const ParseCase cases[] = {
        {"empty", "", {}},
        {"LF", "a;b\n1;2\n", {{"a", "b"}, {"1", "2"}}},
        {"CR LF, no final break", "a;b\r\n1;2", {{"a", "b"}, {"1", "2"}}},
        {"lone CR", "a\rb\r", {{"a"}, {"b"}}},
        {"separator in quotes", "\"x;y\";z\n", {{"x;y", "z"}}},
        {"doubled quote", "\"sagt \"\"hallo\"\"\";2\n", {{"sagt \"hallo\"", "2"}}},
        {"line break in quotes", "\"Zeile 1\r\nZeile 2\";3\r\n4;5\r\n", {{"Zeile 1\r\nZeile 2", "3"}, {"4", "5"}}},
        {"empty cells and trailing separator", ";a;\n", {{"", "a", ""}}},
        {"empty line in between", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"quote inside unquoted text", "5\" Zoll;x\n", {{"5\" Zoll", "x"}}},
        {"unterminated quote runs to the end", "\"offen;x\n", {{"offen;x\n"}}},
        {"ragged rows", "a;b;c\n1\n1;2;3;4\n", {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
    };
    for (const ParseCase& c : cases) {
        const DelimitedText t = DelimitedText::parse(c.bytes);
        EXPECT_EQ(rowsOf(t), c.rows) << c.name;
    }
    // The column count is that of the widest row: 1, 3 and 4 cells give 4.
    EXPECT_EQ(DelimitedText::parse("a;b;c\n1\n1;2;3;4\n").columnCount(), 4);
    // Reading past the end of a short row gives an empty string rather than failing.
    EXPECT_EQ(DelimitedText::parse("a;b\n1\n").cell(1, 1), QString()) << "beyond a short row";
}

TEST(DelimitedText, ReadsTheEncodingsExportsComeIn)
{
    const QString expected = QStringLiteral("Müller;Straße €");
    const struct {
        const char* name;
        QByteArray bytes;
        DelimitedText::Encoding encoding;
    } cases[] = {
        {"Windows-1252", QByteArray("M\xFCller;Stra\xDF" "e \x80\n"), DelimitedText::Encoding::Cp1252},
        {"UTF-8", expected.toUtf8() + "\n", DelimitedText::Encoding::Utf8},
        {"UTF-8 with byte-order mark", QByteArray("\xEF\xBB\xBF") + expected.toUtf8() + "\r\n",
         DelimitedText::Encoding::Utf8},
    };
    for (const auto& c : cases) {
        const DelimitedText t = DelimitedText::parse(c.bytes);
        EXPECT_EQ(t.encoding(), c.encoding) << c.name;
        ASSERT_EQ(t.rowCount(), 1) << c.name;
        EXPECT_EQ(t.cell(0, 0) + QLatin1Char(';') + t.cell(0, 1), expected) << c.name;
    }
    // One byte that is no UTF-8 makes the whole file Windows-1252.
    EXPECT_EQ(DelimitedText::detectEncoding(QByteArray("\xC3\xA4 und \xE4")), DelimitedText::Encoding::Cp1252);
}

TEST(GridConverters, NumbersReadAsTheGermanLocaleWithADotFallback)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},           {"abc", 0},       {"  7  ", 7},          {"12,50", 12.5},
        {"12.50", 12.5},   {"1.234,56", 0},  {"-3,5", -3.5},        {"123456789012345678", 123456789012345},
        {"\t19\r\n", 19},  {"1E3", 1000},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(feldinfloat(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(GridConverters, DatesReadGermanElseMonthFirstElseRefused)
{
    const struct {
        const char* text;
        QDate date;
    } cases[] = {
        {"31.12.2023", QDate(2023, 12, 31)},
        {"31.12.2023 18:05", QDate(2023, 12, 31)},
        {" 1.2.2024", QDate(2024, 2, 1)},
        {"12/31/2023", QDate(2023, 12, 31)},
        {"02-01-2024", QDate(2024, 2, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(feldindatum(QString::fromUtf8(c.text)), c.date) << c.text;
    // An empty text, text, an impossible day and a date valid in no form all throw
    // ConversionError.
    for (const char* bad : {"", "abc", "31.02.2023", "13/45/2023"})
        EXPECT_THROW(feldindatum(QString::fromUtf8(bad)), ConversionError) << bad;
}

TEST(GridConverters, DateTimesInGermanOrYearFirstForm)
{
    EXPECT_EQ(gridDateTime(QStringLiteral("31.12.2023 18:05:09")), QDateTime(QDate(2023, 12, 31), QTime(18, 5, 9)));
    EXPECT_EQ(gridDateTime(QStringLiteral("2023/12/31 18:05")), QDateTime(QDate(2023, 12, 31), QTime(18, 5)));
    // A bare time gets the day 1899-12-30 as its date.
    EXPECT_EQ(gridDateTime(QStringLiteral("18:05:00")), QDateTime(QDate(1899, 12, 30), QTime(18, 5)));
    EXPECT_THROW(gridDateTime(QStringLiteral("2023-12-31 18:05")), ConversionError) << "hyphens only after the bridge import's replacement";
    EXPECT_THROW(gridDateTime(QStringLiteral("morgen")), ConversionError);
}

TEST(AssignmentGrid, PreparationAddsLabelsAssignmentRowAndRange)
{
    AssignmentGrid g;
    g.loadDelimited("A;B;C\n1;2;3\n4;5;6\n7;8;9\n");
    ASSERT_EQ(g.rows(), 4);
    ASSERT_EQ(g.columns(), 3);
    // prepare inserts a label column at index 0 and the assignment row at index 1, so data moves
    // one row down and one column right.
    g.prepare({QStringLiteral("[-]"), QStringLiteral("OrderID")}, 150);
    EXPECT_EQ(g.rows(), 5);
    EXPECT_EQ(g.columns(), 4);
    EXPECT_EQ(g.cell(0, 0), QString());
    EXPECT_EQ(g.cell(0, 1), QStringLiteral("A"));
    EXPECT_EQ(g.cell(1, 0), QStringLiteral("Feldzuweisung"));
    EXPECT_EQ(g.cell(1, 2), QString());
    // Data rows are labelled "Zeile" followed by their grid row index.
    EXPECT_EQ(g.cell(2, 0), QStringLiteral("Zeile2"));
    EXPECT_EQ(g.cell(2, 1), QStringLiteral("1"));
    EXPECT_EQ(g.cell(4, 0), QStringLiteral("Zeile4"));
    EXPECT_EQ(g.cell(4, 3), QStringLiteral("9"));
    // The range lists the data row indices 2 to 4, which also set zeileVon and zeileBis.
    EXPECT_EQ(g.rangeItems(), (QStringList{"2", "3", "4"}));
    EXPECT_EQ(g.zeileVon, QStringLiteral("2"));
    EXPECT_EQ(g.zeileBis, QStringLiteral("4"));
    EXPECT_EQ(g.label1(), QStringLiteral("3"));
    // label2 counts data rows: 4 - 2 + 1 = 3.
    EXPECT_EQ(g.label2(), QStringLiteral("3"));
    EXPECT_EQ(g.columnWidth(), 150);
    // Titles and labels are read-only, while data and assignment cells can be edited.
    EXPECT_FALSE(g.flags(g.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(g.flags(g.index(3, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(g.setData(g.index(3, 2), QStringLiteral("korrigiert")));
    EXPECT_EQ(g.cell(3, 2), QStringLiteral("korrigiert"));
    EXPECT_TRUE(g.setData(g.index(1, 2), QStringLiteral("OrderID")));
    EXPECT_EQ(g.assignment(2), QStringLiteral("OrderID"));
}

TEST(AssignmentGrid, TitleLineOnlyGivesNoDataRows)
{
    AssignmentGrid g;
    g.loadDelimited("A;B\r\n");
    g.prepare({QStringLiteral("[-]")}, 150);
    EXPECT_EQ(g.rows(), 2);
    EXPECT_TRUE(g.rangeItems().isEmpty());
    EXPECT_EQ(g.zeileVon, QStringLiteral("2"));
    // With titles only, zeileBis 1 falls below zeileVon 2, so the range is empty and label2 is 1 -
    // 2 + 1 = 0.
    EXPECT_EQ(g.zeileBis, QStringLiteral("1"));
    EXPECT_EQ(g.label2(), QStringLiteral("0"));
}

} // namespace
