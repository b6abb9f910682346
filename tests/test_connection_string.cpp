/*
 * Checks that connection values put into an ODBC connection string come back unchanged when the
 * string is split again, that a "tcp:host,port" server yields separate SERVER and PORT entries,
 * and that provider names pick the expected dialect. It also checks that date and time text in the
 * forms the databases return is read the same way QDateTime::fromString reads it with a fixed
 * format. parseOdbc is the local reference splitter the string-building tests read their results
 * back through.
 */
#include "platform/db/Database.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Splits an ODBC connection string the way a driver manager does.
QMap<QString, QString> parseOdbc(const QString& s)
{
    QMap<QString, QString> out;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        // Keys are upper-cased so the tests can look up "SERVER" or "PWD" whatever case the
        // builder wrote.
        const QString key = s.mid(i, eq - i).toUpper();
        i = eq + 1;
        QString value;
        // A braced value runs to the first single '}', and "}}" inside it stands for one '}', so
        // "{a}}b}" reads as "a}b" and ';' inside braces is kept as text.
        if (s.at(i) == QLatin1Char('{')) {
            ++i;
            for (;;) {
                if (s.at(i) == QLatin1Char('}')) {
                    if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s.at(i++);
            }
        } else {
            // An unbraced value runs to the next ';', or to the end of the string when there is
            // none.
            const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
            value = s.mid(i, semi < 0 ? -1 : semi - i);
            i = semi < 0 ? s.size() : semi;
        }
        out.insert(key, value);
        // Steps over the separator after a braced or unbraced value so the next key starts at its
        // first character.
        if (i < s.size() && s.at(i) == QLatin1Char(';'))
            ++i;
    }
    return out;
}

} // namespace

TEST(ConnectionString, ValuesCannotChangeItsMeaning)
{
    // Every value holds ';', '}', quotes or a stray '{', any of which would split or end a value
    // left unescaped. Each must come back exactly as given.
    const db::ConnectionValues v{QStringLiteral("sql01\\VEDIR"), QStringLiteral("ERP;UID=sa"),
                                 QStringLiteral("o'brien}x"), QStringLiteral("p;w}}d\"{"), QStringLiteral("SQLOLEDB")};
    const auto parsed = parseOdbc(db::odbcConnectionString(v));
    EXPECT_EQ(parsed.value("SERVER"), v.server);
    EXPECT_EQ(parsed.value("DATABASE"), v.database);
    EXPECT_EQ(parsed.value("UID"), v.user);
    EXPECT_EQ(parsed.value("PWD"), v.password);
    // TDS_VERSION is expected even though no value asks for it, and PORT is absent because the
    // server has no comma.
    EXPECT_EQ(parsed.value("TDS_VERSION"), QStringLiteral("7.4"));
    EXPECT_FALSE(parsed.contains("PORT"));
}

TEST(ConnectionString, ServerWithPortAndProviders)
{
    // The "tcp:" prefix is dropped and the text after the comma becomes PORT.
    const db::ConnectionValues v{QStringLiteral("tcp:127.0.0.1,14330"), QStringLiteral("ERP"), {}, {}, QString()};
    const auto parsed = parseOdbc(db::odbcConnectionString(v));
    EXPECT_EQ(parsed.value("SERVER"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(parsed.value("PORT"), QStringLiteral("14330"));

    // The empty provider is included, so an unset provider also counts as SQL Server.
    for (const char* p : {"SQLOLEDB", "SQLNCLI11", "MSSQLOLEDB", ""})
        EXPECT_EQ(db::dialectFor(QString::fromLatin1(p)), db::Dialect::SqlServer) << p;
    EXPECT_EQ(db::dialectFor(QStringLiteral("sqlite")), db::Dialect::Sqlite);
    // For SQLite the connection text is the directory prefix joined with the database name, here
    // "/p/" plus "erp.db".
    EXPECT_EQ(db::connectionText({{}, QStringLiteral("erp.db"), {}, {}, QStringLiteral("SQLite")}, QStringLiteral("/p/")),
              QStringLiteral("/p/erp.db"));
}

TEST(DateTimeReading, EveryFormTheDatabasesReturnReadsAsTheGeneralParserReadsIt)
{
    // A case with a form is compared both with the expected value and with Qt's own parser. A case
    // with nullptr must come back invalid.
    const struct {
        const char* text;
        const char* parserForm; // nullptr: no form reads it
        QDateTime expected;
    } cases[] = {
        {"2026-12-03 14:35:01", "yyyy-MM-dd hh:mm:ss", {QDate(2026, 12, 3), QTime(14, 35, 1)}},
        {"2026-12-03 14:35:01.250", "yyyy-MM-dd hh:mm:ss.zzz", {QDate(2026, 12, 3), QTime(14, 35, 1, 250)}},
        {"2026-12-03T14:35:01", "yyyy-MM-ddThh:mm:ss", {QDate(2026, 12, 3), QTime(14, 35, 1)}},
        {"2026-12-03T14:35:01.007", "yyyy-MM-ddThh:mm:ss.zzz", {QDate(2026, 12, 3), QTime(14, 35, 1, 7)}},
        {"2026-12-03 14:35", "yyyy-MM-dd hh:mm", {QDate(2026, 12, 3), QTime(14, 35)}},
        {" 2026-12-03 ", "yyyy-MM-dd", {QDate(2026, 12, 3), QTime(0, 0)}},
        {"1899-12-30 23:59:59", "yyyy-MM-dd hh:mm:ss", {QDate(1899, 12, 30), QTime(23, 59, 59)}},
        {"2024-02-29", "yyyy-MM-dd", {QDate(2024, 2, 29), QTime(0, 0)}},
        {"2026-02-29", nullptr, {}},
        {"2026-13-01 10:00:00", nullptr, {}},
        {"2026-12-03 24:00:00", nullptr, {}},
        {"2026-12-03 14:60", nullptr, {}},
        {"2026-12-03 14:35:01.25x", nullptr, {}},
        {"2026-12-03x14:35:01", nullptr, {}},
        {"20a6-12-03", nullptr, {}},
        {"", nullptr, {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const QDateTime read = db::toDateTime(text);
        EXPECT_EQ(read, c.expected) << c.text;
        EXPECT_EQ(read.isValid(), c.expected.isValid()) << c.text;
        if (c.parserForm) {
            // The text is trimmed first because Qt's fixed format does not accept the spaces
            // around the " 2026-12-03 " case.
            EXPECT_EQ(read, QDateTime::fromString(text.trimmed(), QString::fromLatin1(c.parserForm))) << c.text;
        }
    }
    // A null QVariant reads as invalid, and a plain QDate reads as that day at midnight.
    EXPECT_FALSE(db::toDateTime(QVariant()).isValid());
    EXPECT_EQ(db::toDateTime(QDate(2026, 12, 3)), QDateTime(QDate(2026, 12, 3), QTime(0, 0)));
}
