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
        const QString key = s.mid(i, eq - i).toUpper();
        i = eq + 1;
        QString value;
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
            const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
            value = s.mid(i, semi < 0 ? -1 : semi - i);
            i = semi < 0 ? s.size() : semi;
        }
        out.insert(key, value);
        if (i < s.size() && s.at(i) == QLatin1Char(';'))
            ++i;
    }
    return out;
}

} // namespace

TEST(ConnectionString, ValuesCannotChangeItsMeaning)
{
    const db::ConnectionValues v{QStringLiteral("sql01\\VEDIR"), QStringLiteral("ERP;UID=sa"),
                                 QStringLiteral("o'brien}x"), QStringLiteral("p;w}}d\"{"), QStringLiteral("SQLOLEDB")};
    const auto parsed = parseOdbc(db::odbcConnectionString(v));
    EXPECT_EQ(parsed.value("SERVER"), v.server);
    EXPECT_EQ(parsed.value("DATABASE"), v.database);
    EXPECT_EQ(parsed.value("UID"), v.user);
    EXPECT_EQ(parsed.value("PWD"), v.password);
    EXPECT_EQ(parsed.value("TDS_VERSION"), QStringLiteral("7.4"));
    EXPECT_FALSE(parsed.contains("PORT"));
}

TEST(ConnectionString, ServerWithPortAndProviders)
{
    const db::ConnectionValues v{QStringLiteral("tcp:127.0.0.1,14330"), QStringLiteral("ERP"), {}, {}, QString()};
    const auto parsed = parseOdbc(db::odbcConnectionString(v));
    EXPECT_EQ(parsed.value("SERVER"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(parsed.value("PORT"), QStringLiteral("14330"));

    for (const char* p : {"SQLOLEDB", "SQLNCLI11", "MSSQLOLEDB", ""})
        EXPECT_EQ(db::dialectFor(QString::fromLatin1(p)), db::Dialect::SqlServer) << p;
    EXPECT_EQ(db::dialectFor(QStringLiteral("sqlite")), db::Dialect::Sqlite);
    EXPECT_EQ(db::connectionText({{}, QStringLiteral("erp.db"), {}, {}, QStringLiteral("SQLite")}, QStringLiteral("/p/")),
              QStringLiteral("/p/erp.db"));
}
