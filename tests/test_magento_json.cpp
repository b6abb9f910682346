/*
 * Drives MagentoJsonImport against a local feed server and checks the AuftragImport rows and log
 * lines that result. The server serves orders as one JSON object keyed by order number, each order
 * with an items list. The fixture registers one shop of kind MagentoViaJson whose script path is
 * the server's URL, then builds the shop definitions, order rows and importer on the harness. The
 * tests cover every mapped column, re-reading without duplicates, refusing one faulty order as a
 * whole while its neighbours are written, one log line for an unreadable feed, and a feed above 20
 * MB.
 */
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/shops/magentojson/MagentoJsonImport.h"
#include "fakes/MagentoFeedServer.h"
#include "platform/db/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <gtest/gtest.h>

// Lets GoogleTest show QString values as quoted text in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QString q(const char* s)
{
    // The test literals are UTF-8, so umlauts survive the conversion.
    return QString::fromUtf8(s);
}

// An order of three positions: a configurable product with its child, a simple one.
FeedOrder shirtOrder(const std::string& number, int firstItem)
{
    // Item ids run consecutively from firstItem. FeedItem fields hold raw JSON text, so string
    // values carry their own quotes, and an unquoted value, such as the third id or the tax of 7,
    // is a JSON number.
    const std::string a = std::to_string(firstItem), b = std::to_string(firstItem + 1),
                      c = std::to_string(firstItem + 2);
    return FeedOrder{number,
                     {FeedItem{.id = "\"" + a + "\"", .sku = "\"TS-100-L\"", .qty = "\"2.0000\""},
                      FeedItem{.id = "\"" + b + "\"", .parent = "\"" + a + "\"", .name = "\"T-Shirt Größe L\""},
                      FeedItem{.id = c, .sku = "\"\"", .name = "\"Becher\"", .description = "\"weiß, 0,3 l\"",
                               .price = "\"12,50\"", .tax = "7", .qty = "\"2,5\""}}};
}

// Each test starts with one shop named Laden that points at the feed server.
class MagentoJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // start runs before addShop, which writes through the harness's database connection.
        h.start();
        addShop(q("Laden"), feed);
    }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    void addShop(const QString& name, const MagentoFeedServer& server)
    {
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, Shop_ID) "
                     "VALUES (?, 'MagentoViaJson', ?, 1)"),
                   {name, server.url()});
        // The definitions are reopened so that the new row is seen, and the shop is located by
        // name before refreshSettingsAndPaths.
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), name));
        shops.refreshSettingsAndPaths();
    }

    QStringList column(const char* field)
    {
        QStringList values;
        // The field name is spliced into the SQL text, so only column names may be passed. Rows
        // are sorted by ShopItemID, which fixes the order each test expects.
        QSqlQuery r = erp().exec(q("SELECT %1 FROM AuftragImport ORDER BY ShopItemID").arg(q(field)));
        while (r.next())
            values.append(r.value(0).toString());
        return values;
    }

    // The log from the last "Starte Import" on, without the time.
    QStringList importLog() { return h.logFrom(q("Starte Import ")); }

    // Members are constructed in declaration order: shops needs h, orders needs shops, and
    // importer needs both. These declarations must keep this sequence.
    Headless h;
    MagentoFeedServer feed;
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
    MagentoJsonImport importer{h.program.ctx, h.program.log, shops, orders, http::Options::forProgramFolder(h.home())};
};

TEST_F(MagentoJsonTest, FeedOrderBecomesRowsWithEveryColumn)
{
    // shirtOrder gives items 11 to 13, then 14 is added in store 2 and 15 with a null sku and
    // name. Only 11, 13 and 15 become rows, because 12 has a parent and 14 is in the other store.
    FeedOrder order = shirtOrder("100000123", 11);
    order.items.push_back(FeedItem{.id = "\"14\"", .store = "\"2\""});
    order.items.push_back(FeedItem{.id = "15", .sku = "null", .name = "null", .description = "\"Gutschein\""});
    order.company = "\"Müller & Söhne GmbH\"";
    feed.addOrder(order);
    importer.importMagentoViaJson();

    EXPECT_EQ(column("ShopItemID"), (QStringList{q("11"), q("13"), q("15")}));
    QSqlQuery r = erp().exec(q("SELECT * FROM AuftragImport ORDER BY ShopItemID"));
    ASSERT_TRUE(r.next());
    const auto text = [&](const char* f) { return r.value(q(f)).toString(); };
    EXPECT_EQ(text("OrderID"), q("100000123"));
    EXPECT_EQ(text("ShopOrderNummer"), q("100000123"));
    EXPECT_EQ(text("ShopArtikelnummer"), q("TS-100-L"));
    // The child's name is appended to the parent's own name after a CRLF.
    EXPECT_EQ(text("ShopArtikelbeschreibung"), q("T-Shirt\r\nT-Shirt Größe L"));
    EXPECT_EQ(r.value(q("ShopAnzahl")).toDouble(), 2.0);
    EXPECT_EQ(r.value(q("ShopEinzelpreis")).toDouble(), 23.8);
    EXPECT_EQ(r.value(q("ShopMWSTSatz")).toDouble(), 19.0);
    // ShopDatum keeps only the date, at midnight; ShopUhrzeit is compared by its time of day
    // alone.
    EXPECT_EQ(db::toDateTime(r.value(q("ShopDatum"))), QDateTime(QDate(2015, 3, 1), QTime(0, 0)));
    EXPECT_EQ(db::toDateTime(r.value(q("ShopUhrzeit"))).time(), QTime(12, 34, 56));
    EXPECT_EQ(text("ShopWaehrung"), q("EUR"));
    EXPECT_EQ(r.value(q("ShopGesamtGewicht")).toDouble(), 1.25);
    EXPECT_EQ(r.value(q("ShopGesamtVersandkosten")).toDouble(), 4.9);
    EXPECT_EQ(text("ShopNachname"), q("Müller"));
    EXPECT_EQ(text("ShopVorname"), q("Jürgen"));
    EXPECT_EQ(text("ShopFirma"), q("Müller & Söhne GmbH"));
    EXPECT_EQ(text("ShopPostleitzahl"), q("80331"));
    EXPECT_EQ(text("ShopOrt"), q("München"));
    EXPECT_EQ(text("ShopStrasse"), q("Kaufingerstr. 5"));
    EXPECT_EQ(text("ShopLaenderkuerzel"), q("DE"));
    EXPECT_EQ(text("ShopEmail"), q("j.mueller@example.org"));
    EXPECT_EQ(text("ShopTelefon"), q("089 123456"));
    EXPECT_EQ(text("ShopLieferNachname"), q("Gruber"));
    EXPECT_EQ(text("ShopLieferFirma"), QString()); // a JSON null, never "null"
    EXPECT_EQ(text("ShopLieferPLZ"), q("1010"));
    EXPECT_EQ(text("ShopLieferOrt"), q("Wien"));
    EXPECT_EQ(text("ShopLieferLaenderkuerzel"), q("AT"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(text("ShopArtikelnummer"), QString());
    // With no child, name and description are joined by one space. Decimal commas are read as
    // decimals: "12,50" gives 12.5 and "2,5" gives 2.5.
    EXPECT_EQ(text("ShopArtikelbeschreibung"), q("Becher weiß, 0,3 l"));
    EXPECT_EQ(r.value(q("ShopAnzahl")).toDouble(), 2.5);
    EXPECT_EQ(r.value(q("ShopEinzelpreis")).toDouble(), 12.5);
    EXPECT_EQ(r.value(q("ShopMWSTSatz")).toDouble(), 7.0);
    EXPECT_EQ(text("ShopLieferOrt"), q("Wien"));
    // JSON nulls are no article number and no name.
    ASSERT_TRUE(r.next());
    EXPECT_EQ(text("ShopArtikelnummer"), QString());
    EXPECT_EQ(text("ShopArtikelbeschreibung"), q("Gutschein"));

    // One line per item: store, item id and parent id joined by slashes, so 12 shows its parent
    // 11. "items gefunden" counts all five items, including the one in store 2.
    EXPECT_EQ(importLog(), (QStringList{q("Starte Import MagentoViaJson/Laden"), q("Ordernummer: 100000123"),
                                        q("items gefunden 5"), q("Store1/11/"), q("Store1/12/11"), q("Store1/13/"),
                                        q("Store2/14/"), q("Store1/15/"), q("Import abgeschlossen MagentoViaJson/Laden")}));
    // The server records the Accept header of each request, and the single entry means one feed
    // request per import.
    EXPECT_EQ(feed.acceptHeaders(), std::vector<std::string>{"application/vnd.twitchtv.v3+json"});
    // The received feed is also kept as a file in the magento folder under the program home.
    QFile copy(h.home() + q("magento/magentoviajson.json"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith("{\"100000123\":{\"items\""));
}

TEST_F(MagentoJsonTest, ReadingTheFeedAgainDoublesNothing)
{
    // The server keeps every order it was given, so the second and third reads meet 100000123
    // again. The result stays at four rows: 11, 13, 21 and 23.
    feed.addOrder(shirtOrder("100000123", 11));
    importer.importMagentoViaJson();
    feed.addOrder(shirtOrder("100000124", 21));
    importer.importMagentoViaJson();
    importer.importMagentoViaJson();

    EXPECT_EQ(column("ShopItemID"), (QStringList{q("11"), q("13"), q("21"), q("23")}));
    EXPECT_EQ(column("ShopArtikelbeschreibung"),
              (QStringList{q("T-Shirt\r\nT-Shirt Größe L"), q("Becher weiß, 0,3 l"), q("T-Shirt\r\nT-Shirt Größe L"),
                           q("Becher weiß, 0,3 l")}));
}

// A faulty order between two good ones: it is logged with its number and leaves no row,
// not even of its readable positions; the orders around it are written.
TEST_F(MagentoJsonTest, AFaultyOrderIsWrittenNotAtAllAndTheOthersGoOn)
{
    // Builds order 100000200 with items 21 to 23 and then applies one change that makes it faulty.
    const auto with = [](auto change) {
        FeedOrder o = shirtOrder("100000200", 21);
        change(o);
        return o;
    };
    const struct {
        const char* name;
        FeedOrder order;
        const char* reason;
    } cases[] = {
        {"impossible date", with([](FeedOrder& o) { o.createdAt = "\"2015-02-30 10:00:00\""; }), "Ungültiges Datum"},
        {"date that is no date", with([](FeedOrder& o) { o.createdAt = "null"; }), "Ungültige"},
        {"items of a wrong shape", with([](FeedOrder& o) { o.rawItems = "{\"21\":{}}"; }), "keine Liste"},
        {"an item that is no object", with([](FeedOrder& o) { o.rawItems = "[" + o.items[0].json() + ",42]"; }),
         "kein JSON-Objekt"},
        {"an item id that is null", with([](FeedOrder& o) { o.items[2].id = "null"; }), "Ungültige ID"},
        {"an item id that is no number", with([](FeedOrder& o) { o.items[2].id = "\"../23\""; }), "Ungültige ID"},
        {"a parent id that is no number", with([](FeedOrder& o) { o.items[1].parent = "\"21 OR 1=1\""; }),
         "Ungültige ID"},
        {"an item without sku", with([](FeedOrder& o) {
             // The second list entry has store, id and name but no sku.
             o.rawItems = "[" + o.items[0].json() + "," + std::string(R"({"store_id":"1","item_id":"23","name":"x"})") + "]";
         }),
         "sku"},
    };
    // Each case uses a fresh server, empties AuftragImport and points the shop's script path at
    // that server. It then reloads the definitions so that the new URL is used.
    for (const auto& c : cases) {
        MagentoFeedServer server;
        server.addOrder(shirtOrder("100000199", 11));
        server.addOrder(c.order);
        server.addOrder(shirtOrder("100000201", 31));
        erp().exec(q("DELETE FROM AuftragImport"));
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ShopScriptPfad=?"), {server.url()});
        shops.open();
        shops.refreshSettingsAndPaths();
        importer.importMagentoViaJson();

        // Orders 100000199 and 100000201 give items 11, 13, 31 and 33. None of 21 to 23 may
        // appear, not even the readable ones.
        EXPECT_EQ(column("ShopItemID"), (QStringList{q("11"), q("13"), q("31"), q("33")})) << c.name;
        const QStringList refused = importLog().filter(q("nicht importiert"));
        ASSERT_EQ(refused.size(), 1) << c.name;
        EXPECT_TRUE(refused.first().startsWith(q("Order 100000200 nicht importiert: "))) << c.name;
        // The reason is matched as a substring, so the line may carry more detail after it.
        EXPECT_TRUE(refused.first().contains(q(c.reason))) << c.name << ": " << refused.first().toStdString();
    }
}

// A feed that cannot be read: one clear line, no row, and the import ends normally so that the
// run goes on with the next shop.
TEST_F(MagentoJsonTest, AFeedThatCannotBeReadIsLoggedAndWritesNothing)
{
    feed.addOrder(shirtOrder("100000123", 11));
    const struct {
        const char* name;
        int status;
        std::string body;
        const char* reason;
    } cases[] = {
        {"error page", 500, "<html><body><h1>Internal Server Error</h1></body></html>", "500"},
        {"maintenance page with 200", 200, "<!DOCTYPE html><html><title>Wartung</title></html>", "kein JSON: <!DOCTYPE"},
        {"an array", 200, "[{\"items\":[]}]", "kein JSON-Objekt"},
        {"null", 200, "null", "kein JSON-Objekt"},
        {"empty", 200, "", "kein JSON"},
        {"cut off", 200, feed.feed().substr(0, 200), "kein JSON"},
    };
    for (const auto& c : cases) {
        // answer replaces status, body and content type of the server's replies until answerOrders
        // restores the real feed below.
        feed.answer(c.status, c.body, "text/html");
        importer.importMagentoViaJson();
        EXPECT_TRUE(column("ShopItemID").isEmpty()) << c.name;
        const QStringList log = importLog();
        // On failure the joined log is printed, to show which lines were added or were missing.
        ASSERT_EQ(log.size(), 3) << c.name << ": " << log.join(q(" | ")).toStdString();
        EXPECT_TRUE(log.at(1).startsWith(q("Bestell-Feed nicht gelesen: "))) << c.name;
        EXPECT_TRUE(log.at(1).contains(q(c.reason))) << c.name << ": " << log.at(1).toStdString();
        EXPECT_EQ(log.at(2), q("Import abgeschlossen MagentoViaJson/Laden")) << c.name;
    }
    // With the real feed back, the same importer writes the order, so the failed reads did not
    // keep it from being imported later.
    feed.answerOrders();
    importer.importMagentoViaJson();
    EXPECT_EQ(column("ShopItemID"), (QStringList{q("11"), q("13")}));
}

// 20 MB of feed, nearly all of it another store's: the few orders of this store are found.
TEST_F(MagentoJsonTest, ALargeFeedIsReadWhole)
{
    // Each description is 10002 characters. With 2000 orders the padding alone comes to 20,004,000
    // characters, which the size assertion below relies on.
    const std::string padding = "\"" + std::string(10000, 'x') + "\"";
    // Only an n divisible by 500 is in store 1: n = 0, 500, 1000 and 1500, which gives items
    // 100000, 100500, 101000 and 101500.
    for (int n = 0; n < 2000; ++n) {
        FeedOrder o{std::to_string(100001000 + n),
                    {FeedItem{.id = std::to_string(100000 + n), .store = n % 500 == 0 ? "\"1\"" : "\"2\"",
                              .description = padding}}};
        feed.addOrder(o);
    }
    ASSERT_GT(feed.feed().size(), 20u * 1000 * 1000);
    // The four matches lie spread across the whole feed, so finding all four shows the importer
    // read it to the end.
    importer.importMagentoViaJson();
    EXPECT_EQ(column("ShopItemID"), (QStringList{q("100000"), q("100500"), q("101000"), q("101500")}));
    // The copy is one line in the folder's one-byte encoding.
    EXPECT_EQ(QFileInfo(h.home() + q("magento/magentoviajson.json")).size(),
              QString::fromStdString(feed.feed()).size() + 2);
}

} // namespace
