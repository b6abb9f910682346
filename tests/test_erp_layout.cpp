/*
 * Covers three things: the table catalogue that gives text columns their widths, the numbered
 * upgrade statements of TDatabaseChecker, and the embedded SQLite ERP database. Width checks go
 * through cutToWidth, columnWidth and findTable, and upgrade checks read statement texts for each
 * dialect. The database tests create a file with createEmbeddedWhenEmpty and check that text
 * compares and orders without regard to letter case or trailing blanks. They also check that the
 * stock sqlite3 tool can read, edit and verify such a file, that files declaring ERPTEXT keep
 * working, and that declared widths are read from the schema and cached per connection.
 */
#include "core/DatabaseChecker.h"
#include "core/EmbeddedErp.h"
#include "core/ErpLayout.h"
#include "support/Harness.h"

#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

using erp::cutToWidth;

// The width depends on the table: OrderID is cut to 50 in AuftragImport but to 30 in
// TempShopOrders. Unknown columns and columns that are not cut leave the text whole. Counting is
// by characters, not bytes: 'äöüß12x' keeps six characters although its UTF-8 form is longer.
TEST(ErpLayout, TextIsCutToItsColumnsWidth)
{
    // 10000 characters exceed every fixed width in the cases, so text that comes back whole shows
    // that the column is not cut.
    const QString memo(10000, QLatin1Char('m'));
    // Seven UTF-16 units, with the emoji taking units 6 and 7 of a column six wide.
    const QString emoji = QString(5, QLatin1Char('x')) + QString::fromUtf8("😀");
    struct Case {
        const char* table;
        const char* column;
        QString text;
        QString expected;
    } cases[] = {
        {"AuftragImport", "ShopPostleitzahl", QStringLiteral("1234567"), QStringLiteral("123456")},
        {"auftragimport", "SHOPPOSTLEITZAHL", QStringLiteral("123456"), QStringLiteral("123456")},
        {"AuftragImport", "ShopLieferPLZ", QStringLiteral("1234567"), QStringLiteral("1234567")},
        {"AuftragImport", "OrderID", QString(60, QLatin1Char('o')), QString(50, QLatin1Char('o'))},
        {"TempShopOrders", "OrderID", QString(60, QLatin1Char('o')), QString(30, QLatin1Char('o'))},
        {"AuftragImport", "ShopProductsAttributes", memo, memo},
        {"ShopImportierteArtikel", "ShopArtikelbeschreibung", memo, memo},
        {"AuftragImport", "ShopEinzelpreis", QStringLiteral("12345678"), QStringLiteral("12345678")},
        {"AuftragImport", "NoSuchColumn", memo, memo},
        {"AuftragImportShopEinstellungen", "AN_ADD_PREFIX", QStringLiteral("abcdefg"), QStringLiteral("abcde")},
        {"AuftragImportShopEinstellungen", "Artikelnummerpraefix", QStringLiteral("abcdefghij"),
         QStringLiteral("abcdefgh")},
        // nvarchar counts UTF-16 units; half a surrogate pair is not kept.
        {"AuftragImport", "ShopPostleitzahl", emoji, QString(5, QLatin1Char('x'))},
        {"AuftragImport", "ShopPostleitzahl", QString::fromUtf8("äöüß12x"), QString::fromUtf8("äöüß12")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutToWidth(QString::fromLatin1(c.table), QString::fromLatin1(c.column), c.text), c.expected)
            << c.table << "." << c.column;
    }
    // Both names match regardless of letter case. LieferanschriftDaten reports a width of 0.
    EXPECT_EQ(erp::columnWidth(QStringLiteral("AUFTRAGIMPORT"), QStringLiteral("orderid")), 50);
    EXPECT_EQ(erp::columnWidth(QStringLiteral("AuftragImport"), QStringLiteral("LieferanschriftDaten")), 0);
}

// A column counts as added when the step that added it differs from the step that created its
// table. AuftragImport, for example, has 94 columns, of which 28 came later.
TEST(ErpLayout, CatalogueCountsMatchTheUpgrade)
{
    struct Count {
        const char* table;
        int columns;
        int added;
    } counts[] = {
        {"AuftragImport", 94, 28}, {"AuftragImportShopEinstellungen", 51, 20}, {"TempShopOrders", 50, 2},
        {"Artikel", 104, 5},       {"ShopImportierteArtikel", 37, 31},         {"ShopZB", 4, 1},
        {"Mengenarten", 2, 1},
    };
    for (const Count& c : counts) {
        const erp::Table* t = erp::findTable(QString::fromLatin1(c.table));
        ASSERT_NE(t, nullptr) << c.table;
        int added = 0;
        for (const erp::Column& col : t->columns)
            added += col.addedBy != t->createdBy ? 1 : 0;
        EXPECT_EQ(static_cast<int>(t->columns.size()), c.columns) << c.table;
        EXPECT_EQ(added, c.added) << c.table;
    }
}

// Statements are numbered from 1 to statementCount(). The SqlServer texts are compared character
// for character, trailing and doubled blanks included.
TEST(ErpLayout, SqlServerStatementsAreTheUpgradeTexts)
{
    struct Case {
        int number;
        const char* text;
    } cases[] = {
        {1, "ALTER TABLE AuftragImportShopEinstellungen ADD Shop_ID INTEGER"},
        {2, "UPDATE AuftragImportShopEinstellungen SET Shop_ID=0 WHERE Shop_ID IS NULL"},
        {18, "ALTER TABLE AuftragImport ALTER COLUMN ShopItemID NVARCHAR(50)"},
        {21, "CREATE TABLE dbo.ShopZB (ShopBezeichnung NVARCHAR(25) NOT NULL, ShopZahlungArt NVARCHAR(40) NOT NULL, "
             "VelmoZB INTEGER) "},
        {22, "ALTER TABLE ShopZB ADD PRIMARY KEY (ShopBezeichnung, ShopZahlungArt)"},
        {23, "ALTER TABLE [ShopZB] ADD CONSTRAINT [AuftragImportShopEinstellungenShopZB] FOREIGN KEY "
             "([ShopBezeichnung]) References [AuftragImportShopEinstellungen] ([ShopBezeichnung]) ON DELETE CASCADE  "
             "ON UPDATE CASCADE"},
        {26, "CREATE TABLE dbo.ShopImportierteArtikel (ShopBezeichnung NVARCHAR(25) NOT NULL, ShopArtikelnummer "
             "NVARCHAR(25) NOT NULL, VelmoArtikelnummer NVARCHAR(25), ShopwareArtikelID NVARCHAR(25), "
             "ShopwareLastChange DATETIME, ShopwareDATA NVARCHAR(MAX)) "},
        {28, "ALTER TABLE [ShopImportierteArtikel] ADD CONSTRAINT [AuftragImportShopEinstellungenShopImportierteArtikel] "
             "FOREIGN KEY ([ShopBezeichnung]) References [AuftragImportShopEinstellungen] ([ShopBezeichnung]) ON DELETE "
             "CASCADE  ON UPDATE CASCADE"},
        {45, "UPDATE AuftragImportShopEinstellungen SET BonusArtikelnummer='0' WHERE BonusArtikelnummer IS NULL"},
        {100, "ALTER TABLE AuftragImport ADD ReferenzRechnung nvarchar(10)"},
        {102, "CREATE INDEX IX_AuftragImport_OrderID ON AuftragImport(OrderID)"},
        {117, "ALTER TABLE Artikel ADD LangtextMitArtikelset NVARCHAR(MAX)"},
        {125, "ALTER TABLE AuftragImport ADD AmazonLatestShipdate DATETIME"},
    };
    EXPECT_EQ(TDatabaseChecker::statementCount(), 125);
    for (const Case& c : cases)
        EXPECT_EQ(TDatabaseChecker::statementText(c.number, db::Dialect::SqlServer), QString::fromLatin1(c.text))
            << "#" << c.number;
    // In the SQLite dialect, the NVARCHAR(MAX) of statement 117 becomes TEXT with the NOCASE
    // collation.
    EXPECT_EQ(TDatabaseChecker::statementText(117, db::Dialect::Sqlite),
              QStringLiteral("ALTER TABLE Artikel ADD LangtextMitArtikelset TEXT COLLATE NOCASE"));
}

TEST(ErpLayout, EmbeddedErpComparesTextLikeTheServer)
{
    TempHome home;
    db::Connection erp(QStringLiteral("collation"));
    erp.open({QString(), home.path() + QStringLiteral("erp.db"), QString(), QString(), QStringLiteral("SQLite")},
             QString());
    // The first call builds the database and returns true; the second finds it filled and returns
    // false.
    ASSERT_TRUE(erp::createEmbeddedWhenEmpty(erp));
    EXPECT_FALSE(erp::createEmbeddedWhenEmpty(erp));

    // 'abc ' is stored and then found by 'ABC', so the comparison ignores both letter case and the
    // trailing blank.
    erp.exec(QStringLiteral("INSERT INTO emailadressen (Email, Kundennummer) VALUES (?, ?)"),
             {QStringLiteral("abc "), QStringLiteral("10001")});
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT Kundennummer FROM emailadressen WHERE Email = ?"), {QStringLiteral("ABC")})
                  .toString(),
              QStringLiteral("10001"));
    // The key of the countries ignores letter case as well.
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT Land FROM Laender WHERE Laenderkuerzel = ?"), {QStringLiteral("de")})
                  .toString(),
              QStringLiteral("Deutschland"));
    EXPECT_THROW(erp.exec(QStringLiteral("INSERT INTO Laender (Laenderkuerzel) VALUES (?)"), {QStringLiteral("at ")}),
                 db::DbError);
    erp.close();
}

namespace {

// Runs the stock sqlite3 tool on a file; its output, or the error text when it failed.
QString stockSqlite(const QString& file, const QString& sql)
{
    // -bail stops the tool at the first failing statement with a nonzero exit code. A script that
    // fails part way therefore returns the error text instead of partial output.
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file, sql});
    // After 30 seconds, the marker text comes back instead, and it fails any comparison.
    if (!tool.waitForFinished(30000))
        return QStringLiteral("<sqlite3 did not run>");
    const QString out = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    return tool.exitCode() == 0 ? out : QStringLiteral("<error> ") + QString::fromUtf8(tool.readAllStandardError());
}

} // namespace

TEST(ErpLayout, StockSqliteToolReadsAndEditsTheEmbeddedErp)
{
    TempHome home;
    const QString file = home.path() + QStringLiteral("erp.db");
    {
        // The block closes the program's connection before the tool opens the same file.
        db::Connection erp(QStringLiteral("stock"));
        erp.open({QString(), file, QString(), QString(), QStringLiteral("SQLite")}, QString());
        ASSERT_TRUE(erp::createEmbeddedWhenEmpty(erp));
        TDatabaseChecker(erp).datenbankcheck();
        erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt) VALUES ('Laden', 'Shopware')"));
        erp.exec(QStringLiteral("INSERT INTO ShopZB (ShopBezeichnung, ShopZahlungArt, VelmoZB) VALUES ('Laden', '5|Rechnung', 7)"));
    }
    // 'LADEN' finds 'Laden', so the tool itself compares these columns without regard to ASCII
    // letter case.
    EXPECT_EQ(stockSqlite(file, QStringLiteral("SELECT ShopArt FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung = 'LADEN';")),
              QStringLiteral("Shopware"));
    // A single script with one insert, two updates and two selects. The tool prints one line per
    // selected row, giving '10011' and '8'. '5|rechnung' finds the row stored as '5|Rechnung'.
    EXPECT_EQ(stockSqlite(file, QStringLiteral("INSERT INTO AuftragImport (ID, OrderID, ShopBezeichnung) VALUES ('A', '1001', 'Laden');"
                                               "UPDATE AuftragImport SET ShopItemID = '10011' WHERE OrderID = '1001';"
                                               "UPDATE ShopZB SET VelmoZB = 8 WHERE ShopZahlungArt = '5|rechnung';"
                                               "SELECT ShopItemID FROM AuftragImport; SELECT VelmoZB FROM ShopZB;")),
              QStringLiteral("10011\n8"));
    // The tool finds the file, indexes included, consistent.
    EXPECT_EQ(stockSqlite(file, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));

    // The program keeps its own comparison under the same name: beyond ASCII and without trailing blanks.
    db::Connection erp(QStringLiteral("stock"));
    erp.open({QString(), file, QString(), QString(), QStringLiteral("SQLite")}, QString());
    erp.exec(QStringLiteral("INSERT INTO emailadressen (Email, Kundennummer) VALUES (?, ?)"),
             {QStringLiteral("müller@example.org"), QStringLiteral("10002")});
    // The upper-case form with two trailing blanks finds the stored lower-case address. Ü folds to
    // ü and the blanks are dropped, which SQLite's own NOCASE, limited to ASCII, would not do.
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT Kundennummer FROM emailadressen WHERE Email = ?"),
                         {QStringLiteral("MÜLLER@example.org  ")}).toString(),
              QStringLiteral("10002"));
}

TEST(ErpLayout, FilesOfEarlierBuildsKeepTheirCollationName)
{
    TempHome home;
    const QString file = home.path() + QStringLiteral("alt.db");
    {
        // This connection is destroyed at the end of the block, before a second one of the same
        // name opens the file.
        db::Connection erp(QStringLiteral("alt"));
        erp.open({QString(), file, QString(), QString(), QStringLiteral("SQLite")}, QString());
        erp.exec(QStringLiteral("CREATE TABLE Kunden (Name NVARCHAR(25) COLLATE ERPTEXT PRIMARY KEY, Ort NVARCHAR(40) COLLATE ERPTEXT)"));
        erp.exec(QStringLiteral("INSERT INTO Kunden VALUES ('Müller', 'Köln')"));
    }
    db::Connection erp(QStringLiteral("alt"));
    erp.open({QString(), file, QString(), QString(), QStringLiteral("SQLite")}, QString());
    // Reopened, a file that declares ERPTEXT still ignores case and trailing blanks, and its key
    // refuses the lower-case spelling below as a duplicate.
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT Ort FROM Kunden WHERE Name = ?"), {QStringLiteral("MÜLLER ")}).toString(),
              QStringLiteral("Köln"));
    EXPECT_THROW(erp.exec(QStringLiteral("INSERT INTO Kunden VALUES ('müller', 'Bonn')")), db::DbError);
}

TEST(ErpLayout, EmbeddedErpOrdersTextByTheServersRule)
{
    TempHome home;
    db::Connection erp(QStringLiteral("collation-order"));
    erp.open({QString(), home.path() + QStringLiteral("erp.db"), QString(), QString(), QStringLiteral("SQLite")},
             QString());
    // 18 texts give 324 ordered pairs. '1|x' and '10|x' differ at '|' against '0', and '|' (0x7C)
    // is the greater, so '10|x' sorts first. '_' and '^' lie between the upper- and lower-case
    // letters, so 'a_b' and 'A^b' show which way letters are folded.
    const QStringList texts = {QStringLiteral("abc"),    QStringLiteral("ABC  "), QStringLiteral("abd"),
                               QStringLiteral("ab"),     QStringLiteral("Ab c"),  QStringLiteral("äbc"),
                               QStringLiteral("Äbc "),   QStringLiteral("zz"),    QStringLiteral("Z"),
                               QStringLiteral(""),       QStringLiteral("  "),    QStringLiteral("10|x"),
                               QStringLiteral("1|x"),    QStringLiteral("ab\u00e9"), QStringLiteral("abé "),
                               QStringLiteral("a_b"),    QStringLiteral("A^b"),   QStringLiteral("~")};
    // Letter case and trailing blanks do not count; the rest compares as the texts do.
    const auto expected = [](QString a, QString b) {
        while (a.endsWith(QLatin1Char(' ')))
            a.chop(1);
        while (b.endsWith(QLatin1Char(' ')))
            b.chop(1);
        // After trimming, 'Äbc ' and 'äbc' compare equal here, giving 0.
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            // Only x carries COLLATE NOCASE, and SQLite lets an explicit collation on one operand
            // decide the comparison, so the program's NOCASE is what gets tested.
            const int got = erp.scalar(QStringLiteral("SELECT CASE WHEN x = y THEN 0 WHEN x < y THEN -1 ELSE 1 END "
                                                      "FROM (SELECT ? COLLATE NOCASE AS x, ? AS y)"),
                                       {a, b})
                                .toInt();
            EXPECT_EQ(got, expected(a, b)) << a.toStdString() << " / " << b.toStdString();
        }
    }
    erp.close();
}

// textWidth returns the number in a declared text type: NVARCHAR(25) gives 25, 'varchar ( 7 )'
// with blanks gives 7, and NCHAR(3) gives 3. TEXT and ntext give 0. Columns that are not text, and
// unknown columns and tables, give -1. Table and column names match regardless of case.
TEST(ErpLayout, DeclaredTextWidthsAreReadFromTheDatabase)
{
    TempHome home;
    db::Connection erp(QStringLiteral("widths"));
    erp.open({QString(), home.path() + QStringLiteral("w.db"), QString(), QString(), QStringLiteral("SQLite")}, QString());
    erp.exec(QStringLiteral("CREATE TABLE T (A NVARCHAR(25) COLLATE NOCASE, B TEXT COLLATE NOCASE, C ntext, "
                            "D INTEGER, E varchar ( 7 ), F NCHAR(3), G DATETIME, H UNIQUEIDENTIFIER COLLATE NOCASE)"));
    const struct {
        const char* table;
        const char* column;
        int width;
    } cases[] = {{"T", "A", 25}, {"t", "a", 25}, {"T", "B", 0}, {"T", "C", 0}, {"T", "D", -1}, {"T", "E", 7},
                 {"T", "F", 3}, {"T", "G", -1}, {"T", "H", -1}, {"T", "X", -1}, {"Fehlt", "A", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(erp.textWidth(QString::fromLatin1(c.table), QString::fromLatin1(c.column)), c.width)
            << c.table << "." << c.column;

    // Read once per connection; a schema change is seen after forgetting.
    erp.exec(QStringLiteral("ALTER TABLE T ADD Y NVARCHAR(9)"));
    // The widths were read before Y was added, so Y is still unknown and gives -1.
    EXPECT_EQ(erp.textWidth(QStringLiteral("T"), QStringLiteral("Y")), -1);
    erp.forgetTextWidths();
    EXPECT_EQ(erp.textWidth(QStringLiteral("T"), QStringLiteral("Y")), 9);
    // The connection form of cutToWidth uses the width read from the database, so ten characters
    // are cut to nine.
    EXPECT_EQ(erp::cutToWidth(erp, QStringLiteral("T"), QStringLiteral("Y"), QStringLiteral("0123456789")),
              QStringLiteral("012345678"));
}
