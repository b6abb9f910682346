/*
 * Tests OrderRows, which writes imported shop order positions into the ERP's AuftragImport table
 * and works on them in the review. Each case runs on the embedded ERP of a started Headless
 * harness. SetUp adds one shop with default payment term 3 and article prefix "SW-", plus article
 * ABC-1. It then opens ShopDefinitions, moves its query onto that shop and only then opens the
 * order rows, so every written row carries that shop's name and defaults. Rows are read back with
 * plain SQL and compared with what writeOrder, the review, the menu actions and backFill should
 * have made of them.
 */
#include "support/Harness.h"

#include "core/ErpLayout.h"

#include "core/GF.h"
#include "exchange/OrderRows.h"
#include "exchange/ShopDefinitions.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// The embedded ERP after a start, one shop row and the order writer on it.
class OrderRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start();
        // Payment term 3 and prefix "SW-" reappear as the default OrderVelmoZB and as the prefix
        // cut in the article match.
        erp().exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, "
                                  "DefaultZahlungsbedingung, Artikelnummerpraefix) VALUES (?, 'Shopware', 3, 'SW-')"),
                   {shopName});
        erp().exec(QStringLiteral("INSERT INTO Artikel (Artikelnummer, Artikelueberschrift) VALUES ('ABC-1', 'Becher')"));
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(QStringLiteral("ShopBezeichnung"), shopName));
        // Called after locate; new rows then carry the located shop's name and default payment
        // term, as the first test checks.
        orders.openForShop();
    }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    // `where` is pasted into the SQL text, so callers pass fixed conditions only; rows are sorted
    // by ShopItemID as text, so "10" would come before "2".
    QSqlQuery rows(const QString& where = QStringLiteral("1=1"))
    {
        return erp().exec(QStringLiteral("SELECT * FROM AuftragImport WHERE ") + where + QStringLiteral(" ORDER BY ShopItemID"));
    }

    static OrderPosition position(const QString& order, const QString& item)
    {
        // A complete domestic customer address; cases replace or add single fields with insert
        // before writing.
        return {{QStringLiteral("OrderID"), order},
                {QStringLiteral("ShopItemID"), item},
                {QStringLiteral("ShopNachname"), QStringLiteral("Muster")},
                {QStringLiteral("ShopVorname"), QStringLiteral("Erika")},
                {QStringLiteral("ShopStrasse"), QStringLiteral("Hauptstr. 1")},
                {QStringLiteral("ShopPostleitzahl"), QStringLiteral("12345")},
                {QStringLiteral("ShopOrt"), QStringLiteral("Berlin")},
                {QStringLiteral("ShopLaenderkuerzel"), QStringLiteral("DE")}};
    }

    Headless h;
    // The apostrophes make the shop name a value that breaks any statement built by pasting it
    // into the SQL text unquoted.
    QString shopName = QStringLiteral("O'Neil's Laden");
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
};

} // namespace

TEST_F(OrderRowsTest, NewRowsGetTheirDefaultsAndTextsCutToTheColumns)
{
    OrderPosition p = position(QStringLiteral("1001"), QStringLiteral("1"));
    // 41 characters for a 40-character column, cut to 40.
    p.insert(QStringLiteral("ShopZahlungArt"), QString(41, QLatin1Char('z')));
    // Eight digits for the postal code column, cut to its six.
    p.insert(QStringLiteral("ShopPostleitzahl"), QStringLiteral("12345678"));
    p.insert(QStringLiteral("ShopArtikelnummer"), QStringLiteral("ABC-1"));
    orders.writeOrder({p});

    QSqlQuery q = rows();
    ASSERT_TRUE(q.next());
    // The row gets a generated 36-character ID, since the position supplies none.
    EXPECT_EQ(q.value(QStringLiteral("ID")).toString().size(), 36);
    EXPECT_EQ(q.value(QStringLiteral("ShopBezeichnung")).toString(), shopName);
    // No payment term in the position, so the shop's default 3 is used.
    EXPECT_EQ(q.value(QStringLiteral("OrderVelmoZB")).toInt(), 3);
    EXPECT_EQ(q.value(QStringLiteral("ShopOrderVariationID")).toString(), QStringLiteral("0"));
    // A missing quantity is stored as 0, not NULL.
    EXPECT_EQ(q.value(QStringLiteral("ShopAnzahl")).toDouble(), 0.0);
    EXPECT_FALSE(q.value(QStringLiteral("ShopAnzahl")).isNull());
    EXPECT_EQ(q.value(QStringLiteral("ShopZahlungArt")).toString(), QString(40, QLatin1Char('z')));
    EXPECT_EQ(q.value(QStringLiteral("ShopPostleitzahl")).toString(), QStringLiteral("123456"));
    // With no country given, the code "DE" yields the country name.
    EXPECT_EQ(q.value(QStringLiteral("ShopLand")).toString(), QStringLiteral("Deutschland"));
    // "ABC-1" equals an existing article number exactly, so the row is linked to that article when
    // it is written.
    EXPECT_EQ(q.value(QStringLiteral("Artikelnummer")).toString(), QStringLiteral("ABC-1"));
    EXPECT_TRUE(q.value(QStringLiteral("ReferenzAuftrag")).isNull());
    EXPECT_FALSE(q.next());
    // The look-ups see the new row at once, without reopening.
    EXPECT_TRUE(orders.hasShopItem(QStringLiteral("1")));
    EXPECT_TRUE(orders.hasOrder(QStringLiteral("1001")));
    EXPECT_FALSE(orders.hasShopItem(QStringLiteral("2")));
}

TEST_F(OrderRowsTest, AnOrderIsWrittenWholeOrNotAtAll)
{
    OrderPosition broken = position(QStringLiteral("2002"), QStringLiteral("22"));
    broken.insert(QStringLiteral("KeineSolcheSpalte"), 1);
    // The second position names a column the table lacks, so the insert fails, and the first,
    // already valid position must be rolled back with it.
    EXPECT_THROW(orders.writeOrder({position(QStringLiteral("2002"), QStringLiteral("21")), broken}), std::exception);
    EXPECT_FALSE(rows().next());
    EXPECT_FALSE(orders.hasShopItem(QStringLiteral("21")));
    // The writer's own query shows no rows either after the failed write.
    EXPECT_EQ(orders.querySI.recordCount(), 0);

    // The same ids write without conflict, so the failed attempt left nothing behind.
    orders.writeOrder({position(QStringLiteral("2002"), QStringLiteral("21")), position(QStringLiteral("2002"), QStringLiteral("22"))});
    int n = 0;
    for (QSqlQuery q = rows(); q.next();)
        ++n;
    EXPECT_EQ(n, 2);
}

TEST_F(OrderRowsTest, AddressBlocks)
{
    const QString crlf = QStringLiteral("\r\n");
    const struct {
        const char* name;
        const char* vorname;
        const char* land;
        const char* kuerzel;
        QString block;
    } cases[] = {
        {"one-letter first name left out", "E", "", "DE",
         QStringLiteral("Muster") + crlf + QStringLiteral("Hauptstr. 1") + crlf + QStringLiteral("12345 Berlin") + crlf},
        {"home country", "Erika", "", "DE",
         QStringLiteral("Erika Muster") + crlf + QStringLiteral("Hauptstr. 1") + crlf + QStringLiteral("12345 Berlin") + crlf},
        {"foreign country in capitals", "Erika", "Österreich", "AT",
         QStringLiteral("Erika Muster") + crlf + QStringLiteral("Hauptstr. 1") + crlf + QStringLiteral("12345 BERLIN") + crlf
             + QStringLiteral("ÖSTERREICH")},
        {"no country code counts as foreign", "Erika", "", "",
         QStringLiteral("Erika Muster") + crlf + QStringLiteral("Hauptstr. 1") + crlf + QStringLiteral("12345 BERLIN") + crlf},
    };
    // Each case gets its own ShopItemID 1 to 4 under the same order, so the read below finds
    // exactly its row.
    int item = 0;
    for (const auto& c : cases) {
        OrderPosition p = position(QStringLiteral("3003"), QString::number(++item));
        p.insert(QStringLiteral("ShopVorname"), QString::fromUtf8(c.vorname));
        p.insert(QStringLiteral("ShopLand"), QString::fromUtf8(c.land));
        p.insert(QStringLiteral("ShopLaenderkuerzel"), QString::fromUtf8(c.kuerzel));
        // Delivery fields copy the customer's: "ShopLieferOrt" less "Liefer" is "ShopOrt", but
        // "ShopLieferPLZ" gives "ShopPLZ", which is mapped to "ShopPostleitzahl".
        for (const char* f : {"ShopLieferVorname", "ShopLieferNachname", "ShopLieferStrasse", "ShopLieferPLZ", "ShopLieferOrt",
                              "ShopLieferLand", "ShopLieferLaenderkuerzel"}) {
            const QString customer = QString::fromLatin1(f).replace(QStringLiteral("Liefer"), QString());
            p.insert(QString::fromLatin1(f),
                     p.value(customer == QStringLiteral("ShopPLZ") ? QStringLiteral("ShopPostleitzahl") : customer));
        }
        orders.writeOrder({p});
        QSqlQuery q = rows(QStringLiteral("ShopItemID = '") + QString::number(item) + QLatin1Char('\''));
        ASSERT_TRUE(q.next()) << c.name;
        // Lines end in CRLF; abroad, or with no country code, the city is in capitals, and a
        // country line follows only if a country name was given.
        EXPECT_EQ(q.value(QStringLiteral("Kundenanschrift")).toString(), c.block) << c.name;
        // The delivery block is built by the same rules from the copied fields, so it must equal
        // the customer block.
        EXPECT_EQ(q.value(QStringLiteral("Lieferanschrift")).toString(), c.block) << c.name;
    }
}

TEST_F(OrderRowsTest, DeliveryCompanyMovesTheAddressLinesOfTheRecord)
{
    OrderPosition p = position(QStringLiteral("4004"), QStringLiteral("41"));
    // The delivery surname equals the customer's, so only the company and the extra address lines
    // differ.
    p.insert(QStringLiteral("ShopLieferNachname"), QStringLiteral("Muster"));
    p.insert(QStringLiteral("ShopLieferFirma"), QStringLiteral(" Muster GmbH "));
    p.insert(QStringLiteral("ShopLieferAdresszeile2"), QStringLiteral("Lager 2"));
    p.insert(QStringLiteral("ShopLieferAdresszeile3"), QStringLiteral("Tor 3"));
    p.insert(QStringLiteral("ShopLieferLaenderkuerzel"), QStringLiteral("DE"));
    orders.writeOrder({p});

    QSqlQuery q = rows();
    ASSERT_TRUE(q.next());
    // The stored LieferanschriftDaten text is parsed back into the delivery address record so its
    // lines can be compared.
    const TLieferanschriftR lar = wertliste::lieferanschrift(Wertliste::fromText(q.value(QStringLiteral("LieferanschriftDaten")).toString()));
    EXPECT_EQ(lar.Adresszeile2, QStringLiteral(" Muster GmbH "));
    EXPECT_EQ(lar.Adresszeile3, QStringLiteral("Lager 2"));
    // "Tor 3" no longer fits in the record's lines but still appears in the printed delivery
    // address.
    EXPECT_TRUE(q.value(QStringLiteral("Lieferanschrift")).toString().contains(QStringLiteral("Tor 3")));
}

TEST_F(OrderRowsTest, ArticleMatchOnTheReviewPageIsExactAndCutsThePrefix)
{
    erp().exec(QStringLiteral("INSERT INTO Artikel (Artikelnummer, Artikelueberschrift) VALUES ('XY9', 'Teller')"));
    OrderPosition lower = position(QStringLiteral("5005"), QStringLiteral("51"));
    lower.insert(QStringLiteral("ShopArtikelnummer"), QStringLiteral("abc-1"));
    OrderPosition prefixed = position(QStringLiteral("5006"), QStringLiteral("52"));
    // "XYSW-9" with the shop's prefix "SW-" cut out becomes "XY9", which matches the article added
    // above.
    prefixed.insert(QStringLiteral("ShopArtikelnummer"), QStringLiteral("XYSW-9"));
    orders.writeOrder({lower});
    orders.writeOrder({prefixed});

    orders.reviewView(false);
    for (int r = 0; r < orders.querySI.recordCount(); ++r) {
        orders.querySI.moveTo(r);
        // Each row is visited so the review's per-row handling, where the match is made, has run
        // for both rows.
        ASSERT_TRUE(orders.wwDBGrid3RowChanged().has_value());
    }
    // "abc-1" differs from "ABC-1" only in case and still gets no article, as the match is exact.
    EXPECT_TRUE(erp().scalar(QStringLiteral("SELECT Artikelnummer FROM AuftragImport WHERE ShopItemID = '51'")).isNull());
    EXPECT_EQ(erp().scalar(QStringLiteral("SELECT Artikelnummer FROM AuftragImport WHERE ShopItemID = '52'")).toString(),
              QStringLiteral("XY9"));
}

TEST_F(OrderRowsTest, DeleteUnprocessedAndCustomerSearchByEmail)
{
    OrderPosition open = position(QStringLiteral("6001"), QStringLiteral("61"));
    // The mixed-case address with an apostrophe must still find the lower-case entry stored below.
    open.insert(QStringLiteral("ShopEmail"), QStringLiteral("O'Hara@Example.org"));
    orders.writeOrder({open, position(QStringLiteral("6001"), QStringLiteral("62"))});
    orders.writeOrder({position(QStringLiteral("6002"), QStringLiteral("63"))});
    // Row 63 now refers to an ERP order, and row 64 belongs to another shop; neither may be
    // deleted below.
    erp().exec(QStringLiteral("UPDATE AuftragImport SET ReferenzAuftrag = 'A100' WHERE ShopItemID = '63'"));
    erp().exec(QStringLiteral("INSERT INTO AuftragImport (ID, OrderID, ShopItemID, ShopBezeichnung) VALUES ('x', '9', '64', 'Anderer')"));
    erp().exec(QStringLiteral("INSERT INTO emailadressen (Email, Kundennummer, Nachname) VALUES ('o''hara@example.org', 'K-77', 'Hara')"));

    orders.reviewView(true);
    // Only row 61 carries an email, so only it gets the customer number; row 62 of the same order
    // stays NULL.
    orders.MenuItem4Click();
    EXPECT_EQ(erp().scalar(QStringLiteral("SELECT Kundennummer FROM AuftragImport WHERE ShopItemID = '61'")).toString(),
              QStringLiteral("K-77"));
    EXPECT_TRUE(erp().scalar(QStringLiteral("SELECT Kundennummer FROM AuftragImport WHERE ShopItemID = '62'")).isNull());

    // Deleting the unprocessed rows removes 61 and 62 and keeps the referenced 63 and the other
    // shop's 64.
    orders.MenuItem3Click();
    QStringList left;
    for (QSqlQuery q = rows(); q.next();)
        left.append(q.value(QStringLiteral("ShopItemID")).toString());
    EXPECT_EQ(left, (QStringList{QStringLiteral("63"), QStringLiteral("64")}));
}

TEST_F(OrderRowsTest, BackFillCopiesTheErpsDeliveryData)
{
    orders.writeOrder({position(QStringLiteral("7001"), QStringLiteral("71"))});
    orders.writeOrder({position(QStringLiteral("7002"), QStringLiteral("72"))});
    // Only row 71 is linked: order A7001 leads to delivery note L7001, whose shipping data
    // back-fill copies.
    erp().exec(QStringLiteral("UPDATE AuftragImport SET ReferenzAuftrag = 'A7001' WHERE ShopItemID = '71'"));
    erp().exec(QStringLiteral("INSERT INTO Auftrag (Nummerkomplett, ReferenzLieferschein, Zahlungsbedingung) VALUES ('A7001', 'L7001', 5)"));
    erp().exec(QStringLiteral("INSERT INTO Lieferschein (Nummerkomplett, Versanddatum, Paketdienst, Paketnummer) "
                              "VALUES ('L7001', '2026-12-11 00:00:00', 'DHL', '00340434')"));

    // Row 71 gets note L7001, payment term 5 replacing the shop default 3, the carrier and its
    // parcel number with leading zeros kept, and the shipping date.
    orders.backFill();
    QSqlQuery q = rows();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(QStringLiteral("ReferenzLieferschein")).toString(), QStringLiteral("L7001"));
    EXPECT_EQ(q.value(QStringLiteral("OrderVelmoZB")).toInt(), 5);
    EXPECT_EQ(q.value(QStringLiteral("Paketdienst")).toString(), QStringLiteral("DHL"));
    EXPECT_EQ(q.value(QStringLiteral("Paketnummer")).toString(), QStringLiteral("00340434"));
    EXPECT_EQ(db::toDateTime(q.value(QStringLiteral("LieferVersand"))).date(), QDate(2026, 12, 11));
    ASSERT_TRUE(q.next());
    // Row 72 has no order reference, so it keeps NULL and the default term 3.
    EXPECT_TRUE(q.value(QStringLiteral("ReferenzLieferschein")).isNull());
    EXPECT_EQ(q.value(QStringLiteral("OrderVelmoZB")).toInt(), 3);
}

TEST(OrderRowWidths, TextsAreCutToTheWidthsTheDatabaseDeclares)
{
    Harness h;
    {
        // An ERP whose server refused to widen OrderID and ShopItemID keeps their old widths.
        db::Connection erp(QStringLiteral("narrow"));
        // Same file as the harness's embedded ERP, so the start-up below finds the narrowed tables
        // already in place.
        erp.open({QString(), h.home() + QString::fromLatin1(TDM2::kEmbeddedFile), QString(), QString(),
                  QStringLiteral("SQLite")},
                 QString());
        for (QString ddl : erp::installationDdl()) {
            if (ddl.startsWith(QStringLiteral("CREATE TABLE AuftragImport "))) {
                // Each replace must match the DDL text exactly; if it does not, the column keeps
                // 50 and the width checks below fail.
                ddl.replace(QStringLiteral("[OrderID] NVARCHAR(50)"), QStringLiteral("[OrderID] NVARCHAR(20)"));
                ddl.replace(QStringLiteral("[ShopItemID] NVARCHAR(50)"), QStringLiteral("[ShopItemID] NVARCHAR(30)"));
            }
            erp.exec(ddl);
        }
    }
    h.start();
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt) VALUES ('Laden', 'Shopware')"));
    ShopDefinitions shops{h.program.ctx, h.program.log, erp, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
    shops.open();
    ASSERT_TRUE(shops.queryShops.locate(QStringLiteral("ShopBezeichnung"), QStringLiteral("Laden")));
    orders.openForShop();

    // The emoji takes two UTF-16 units, so 19 'o' plus it are 21 units for a 20-wide column.
    const QString face = QString::fromUtf8("😀");
    orders.writeOrder({{{QStringLiteral("OrderID"), QString(19, QLatin1Char('o')) + face},
                        {QStringLiteral("ShopItemID"), QString(40, QLatin1Char('i'))},
                        {QStringLiteral("ShopPostleitzahl"), QStringLiteral("12345678")},
                        {QStringLiteral("ShopZahlungArt"), QString(45, QLatin1Char('z'))}}});

    QSqlQuery q = erp.exec(QStringLiteral("SELECT OrderID, ShopItemID, ShopPostleitzahl, ShopZahlungArt FROM AuftragImport"));
    ASSERT_TRUE(q.next());
    // The cut may not split the pair: the whole emoji goes and 19 characters remain.
    EXPECT_EQ(q.value(0).toString(), QString(19, QLatin1Char('o')));
    // 40 characters cut to the narrowed width of 30.
    EXPECT_EQ(q.value(1).toString(), QString(30, QLatin1Char('i')));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("123456"));
    EXPECT_EQ(q.value(3).toString(), QString(40, QLatin1Char('z'))); // added by the upgrade with its width
}
