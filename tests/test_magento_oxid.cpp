/*
 * Tests MagentoImport and OxidImport against BridgePeer, a local server that answers the
 * statements the importers send from a shop database it builds itself. BridgePeer can be told to
 * fail chosen statements or whole tables. Each importer reads items or orders above a stored
 * resume number, fetches the rest per order and writes AuftragImport rows. The resume number
 * advances only as far as the order before the first one that failed or wrote no row. The fixtures
 * share BridgeShopTest's setup, and restart installs a fresh peer with a resume number between
 * cases. The last test runs both kinds through the exchange window's unattended run.
 */
#include "support/BridgeShopTest.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "exchange/shops/magento/MagentoImport.h"
#include "exchange/shops/oxid/OxidImport.h"
#include "fakes/BridgePeer.h"
#include "fakes/TestCa.h"
#include "platform/db/Database.h"
#include "ui/exchange/ExchangeWindow.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <set>

// Lets GoogleTest show QString values as quoted text in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace bridgetest;
using Failure = BridgePeer::Failure;

// ---- Magento

std::unique_ptr<BridgePeer> magentoPeer(std::initializer_list<int> orders)
{
    // For an order n the peer's ids follow n times ten plus a position. For order 101 these are
    // items 1011 to 1013, billing address 1011 and shipping address 1012.
    auto peer = std::make_unique<BridgePeer>(kUser, kPassword);
    peer->createMagento();
    for (int id : orders)
        peer->addMagentoOrder(id);
    return peer;
}

class MagentoTest : public BridgeShopTest {
protected:
    void SetUp() override
    {
        BridgeShopTest::SetUp();
        // The last argument to addShop is the resume number, so orders 101 and 102 both lie above
        // it.
        peer = magentoPeer({101, 102});
        addShop("Magento", "/ifgwzgobfanujluolk.kpo", 100);
    }

    // Declared in the derived fixture, so it is built after the base members it refers to: shops,
    // orders, assignment and options.
    magento::MagentoImport importer{h.program.ctx, h.program.log, shops, orders, assignment, options};
};

TEST_F(MagentoTest, ItemsBecomeRowsWithOrderAddressesAndOptions)
{
    // Order 102: a virtual order without shipping address, prices and quantities with comma,
    // an empty article number.
    peer->exec("UPDATE sales_flat_order SET shipping_address_id=NULL WHERE entity_id='102';"
               "UPDATE sales_flat_order_item SET price_incl_tax='12,50', qty_ordered='2,5', sku=NULL, "
               "tax_percent=NULL WHERE item_id='1023'");
    // Item 1023's NULL tax gives a rate of 0. Order 102 has no shipping address, so its delivery
    // columns stay empty while its billing columns are filled.
    importer.importmagento();

    // Items 1012 and 1022 are folded into their parents, so four of the six items become rows.
    EXPECT_EQ(column("ShopItemID"), (QStringList{q("1011"), q("1013"), q("1021"), q("1023")}));
    // Order-level values repeat on each item row of the order. ShopUhrzeit is the time of day on a
    // fixed base date.
    const Cells order101{
        {"OrderID", "101"}, {"ShopOrderNummer", "101"}, {"ShopDatum", "2026-12-18 00:00:00"},
        {"ShopUhrzeit", "1899-12-30 14:35:41"}, {"ShopGesamtAnzahl", "3"}, {"ShopGesamtGewicht", "1.25"},
        {"ShopWaehrung", "EUR"}, {"ShopPostleitzahl", "80331"}, {"ShopNachname", "Müller"},
        {"ShopVorname", "Jürgen"}, {"ShopStrasse", "Kaufingerstr. 5"}, {"ShopOrt", "München"},
        {"ShopEmail", "j.mueller@example.org"}, {"ShopTelefon", "089 123456"}, {"ShopLaenderkuerzel", "DE"},
        {"ShopLieferPLZ", "1010"}, {"ShopLieferNachname", "O'Brien"}, {"ShopLieferVorname", "Seán"},
        {"ShopLieferOrt", "Wien"}, {"ShopLieferLaenderkuerzel", "AT"}, {"ShopLieferStrasse", "Ringstraße 12\nStiege 2"},
    };
    expectCells(q("1011"), order101);
    expectCells(q("1013"), order101);
    // The description stacks the product name, one group of options as "label : value", a blank
    // line, another group as "label: value", and last the child's name, all joined by CRLF.
    expectCells(q("1011"), {{"ShopArtikelnummer", "TS-100-L"}, {"ShopAnzahl", "2"}, {"ShopMWSTSatz", "19"},
                            {"ShopEinzelpreis", "23.8"},
                            {"ShopArtikelbeschreibung", "T-Shirt \"Classic\"\r\nFarbe : rot\r\nGröße : L\r\n\r\n"
                                                        "Gravur: Für Anna\r\nGeschenkpapier: ja\r\nT-Shirt Größe L rot"}});
    expectCells(q("1013"), {{"ShopArtikelnummer", "BE-7"}, {"ShopArtikelbeschreibung", "Becher; weiß"},
                            {"ShopAnzahl", "1"}, {"ShopMWSTSatz", "7"}, {"ShopEinzelpreis", "12.5"}});
    EXPECT_DOUBLE_EQ(erp().scalar(q("SELECT ShopGesamtVersandkosten FROM AuftragImport WHERE ShopItemID='1011'")).toDouble(),
                     4.9);
    expectCells(q("1023"), {{"ShopArtikelnummer", ""}, {"ShopAnzahl", "2.5"}, {"ShopEinzelpreis", "12.5"},
                            {"ShopMWSTSatz", "0"}, {"ShopNachname", "Müller"}, {"ShopLieferNachname", ""},
                            {"ShopLieferOrt", ""}});

    // Both orders were written, so the resume number moves to 102.
    EXPECT_EQ(resume(), 102);
    const QStringList log = importLog();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.first(), q("Starte Import Magento/Müller's Laden"));
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{q("AbOrderNo gesetzt auf: 102"), q("Abgeschlossen Import Magento/Müller's Laden")}));
    // The raw product_options JSON of an item is logged as received.
    EXPECT_TRUE(log.contains(q(R"({"info_buyRequest":{"qty":"1"}})")));

    // Per order its values and both addresses once, the options per parent item; one connection.
    EXPECT_EQ(statements(),
              (QStringList{q("SELECT * FROM sales_flat_order_item WHERE order_id>100"),
                           q("SELECT * FROM sales_flat_order WHERE entity_id=101"),
                           q("SELECT * FROM sales_flat_order_address WHERE entity_id=1011"),
                           q("SELECT * FROM sales_flat_order_address WHERE entity_id=1012"),
                           q("SELECT item_id, product_options FROM sales_flat_order_item WHERE item_id=1011"),
                           q("SELECT item_id, product_options FROM sales_flat_order_item WHERE item_id=1013"),
                           q("SELECT * FROM sales_flat_order WHERE entity_id=102"),
                           q("SELECT * FROM sales_flat_order_address WHERE entity_id=1021"),
                           q("SELECT item_id, product_options FROM sales_flat_order_item WHERE item_id=1021"),
                           q("SELECT item_id, product_options FROM sales_flat_order_item WHERE item_id=1023")}));
    // All requests share one connection, counted by distinct client ports. Each request is a POST
    // with formItem "0" and the password in v4. v7 is "1" when the statement in v6 starts with
    // "SELECT item_id" and absent for every other statement.
    std::set<int> connections;
    for (const auto& r : peer->requests()) {
        connections.insert(r.remotePort);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.formItem, "0");
        EXPECT_EQ(r.params.at("v4"), kPassword);
        EXPECT_EQ(r.params.count("v7") ? r.params.at("v7") : "", r.params.at("v6").rfind("SELECT item_id", 0) == 0 ? "1" : "");
    }
    EXPECT_EQ(connections.size(), 1u);

    // The answers are also kept as files under the magento folder: the items table, each order and
    // address as CSV, and each item's options as JSON.
    EXPECT_TRUE(copy(q("magento/orderitems.csv")).startsWith(q("item_id;order_id;parent_item_id;")));
    EXPECT_TRUE(copy(q("magento/order101.csv")).startsWith(q("entity_id;state;")));
    EXPECT_TRUE(copy(q("magento/address1012.csv")).contains(q("O'Brien")));
    EXPECT_TRUE(copy(q("magento/1011.JSON")).startsWith(q("{\"info_buyRequest\"")));
    EXPECT_TRUE(copy(q("magento/config1011.JSON")).startsWith(q("{\"options\":{\"11\":")));
    EXPECT_EQ(grid.rows(), 8); // assignment row, header, six items
}

TEST_F(MagentoTest, ReadingAgainDoublesNothingAndAsksOnlyForTheItems)
{
    importer.importmagento();
    const QStringList texts = column("ShopArtikelbeschreibung");
    // The request count after a full run, taken as the base for the runs that follow.
    const int first = peer->requestCount();

    importer.importmagento(); // nothing after 102
    // Only the items request goes out. With no order past 102 the resume number is not rewritten,
    // so no AbOrderNo line appears.
    EXPECT_EQ(peer->requestCount(), first + 1);
    EXPECT_FALSE(importLog().join(q("|")).contains(q("AbOrderNo")));

    setResume(100); // both orders again, all items known
    // Orders 101 and 102 are seen again, but their items are all in AuftragImport already, so only
    // the items request is sent and no row is added. The resume number is still logged as set to
    // 102.
    importer.importmagento();
    EXPECT_EQ(peer->requestCount(), first + 2);
    EXPECT_EQ(column("ShopArtikelbeschreibung"), texts);
    EXPECT_EQ(column("ShopItemID").size(), 4);
    EXPECT_TRUE(importLog().contains(q("AbOrderNo gesetzt auf: 102")));
}

// An order of three whose request or answer fails: it writes nothing, is logged with its id, and
// the resume number stays before it; the orders around it are written.
TEST_F(MagentoTest, AnOrderThatCannotBeReadWholeIsLeftOutAndHoldsTheResumeNumber)
{
    const struct {
        const char* name;
        std::function<void(BridgePeer&)> setup;
        const char* reason;
    } cases[] = {
        {"order request 500", [](BridgePeer& p) { p.failStatement(Failure::Status500, "sales_flat_order WHERE entity_id=102"); },
         "Bestellung 102: keine Antwort"},
        {"billing address login page",
         [](BridgePeer& p) { p.failStatement(Failure::LoginPage, "sales_flat_order_address WHERE entity_id=1021"); },
         "Rechnungsadresse 1021: Antwort ist eine HTML-Seite"},
        {"shipping address empty", [](BridgePeer& p) { p.failStatement(Failure::Empty, "address WHERE entity_id=1022"); },
         "Lieferadresse 1022: Antwort ist leer"},
        {"shipping address deleted", [](BridgePeer& p) { p.exec("DELETE FROM sales_flat_order_address WHERE entity_id='1022'"); },
         "Lieferadresse 1022: nicht gefunden"},
        {"order answer cut off", [](BridgePeer& p) { p.failStatement(Failure::Truncated, "sales_flat_order WHERE entity_id=102"); },
         "Bestellung 102: Antwort ist unvollständig"},
        {"options with a PHP warning", [](BridgePeer& p) { p.failStatement(Failure::PhpError, "WHERE item_id=1021"); },
         "Optionen der Position 1021: Antwort ist kein JSON-Objekt"},
        {"options of a wrong shape",
         [](BridgePeer& p) { p.exec(R"(UPDATE sales_flat_order_item SET product_options='{"options":"rot"}' WHERE item_id='1023')"); },
         "keine Liste"},
        {"impossible date",
         [](BridgePeer& p) { p.exec("UPDATE sales_flat_order_item SET created_at='2026-02-30 10:00:00' WHERE order_id='102'"); },
         "Ungültiges Datum"},
        {"item id that is no number",
         [](BridgePeer& p) { p.exec("UPDATE sales_flat_order_item SET item_id='1023 OR 1=1' WHERE item_id='1023'"); },
         "Ungültige ID: 1023 OR 1=1"},
        {"address id that is no number",
         [](BridgePeer& p) { p.exec("UPDATE sales_flat_order SET billing_address_id='../1021' WHERE entity_id='102'"); },
         "Ungültige ID: ../1021"},
    };
    // Each case builds a peer with orders 101 to 103, breaks something about 102 in it, and
    // restarts from resume number 100.
    for (const auto& c : cases) {
        auto next = magentoPeer({101, 102, 103});
        c.setup(*next);
        restart(std::move(next), 100);
        importer.importmagento();

        EXPECT_EQ(column("ShopItemID"), (QStringList{q("1011"), q("1013"), q("1031"), q("1033")})) << c.name;
        // The resume number stays at 101 although 103 was written, so the next run reads 102
        // again.
        EXPECT_EQ(resume(), 101) << c.name;
        expectRefused("102", c.reason, c.name);
        // A refused order still lets the import reach its normal end line.
        EXPECT_EQ(importLog().last(), q("Abgeschlossen Import Magento/Müller's Laden")) << c.name;
    }
}

TEST_F(MagentoTest, TheNextRunWritesTheOrderThatFailedAndDoublesNothing)
{
    restart(magentoPeer({101, 102, 103}), 100);
    // Shipping address 1022 fails, so the first run writes only 101 and 103 and holds the resume
    // number at 101.
    peer->failStatement(Failure::Status500, "sales_flat_order_address WHERE entity_id=1022");
    importer.importmagento();
    ASSERT_EQ(resume(), 101);
    ASSERT_EQ(column("ShopItemID").size(), 4);

    // Failure::None clears the failure set on that statement.
    peer->failStatement(Failure::None, "sales_flat_order_address WHERE entity_id=1022");
    const int before = peer->requestCount();
    importer.importmagento();
    EXPECT_EQ(column("ShopItemID"), (QStringList{q("1011"), q("1013"), q("1021"), q("1023"), q("1031"), q("1033")}));
    // Once 102 is written the resume number reaches 103. The five requests counted below are 102's
    // order row, addresses 1021 and 1022, and the options of items 1021 and 1023.
    EXPECT_EQ(resume(), 103);
    // The items, then order 102 alone: 103's items are known and ask for nothing.
    EXPECT_EQ(peer->requestCount() - before, 1 + 5);
    expectCells(q("1023"), {{"ShopLieferOrt", "Wien"}, {"ShopArtikelbeschreibung", "Becher; weiß"}});
}

// An items answer that cannot be read: one line saying why, nothing written, the import ends
// normally so that a run goes on with the next shop.
TEST_F(MagentoTest, AnItemsAnswerThatIsNoTableWritesNothing)
{
    const struct {
        Failure failure;
        const char* reason;
    } cases[] = {
        {Failure::Status500, "Positionen: keine Antwort vom Shop"},
        {Failure::LoginPage, "Antwort ist eine HTML-Seite"},
        {Failure::PhpError, "PHP-Meldung"},
        {Failure::Ragged, "Felder statt"},
        {Failure::Empty, "Antwort ist leer"},
    };
    // The items request is the first of a run, so failing it leaves no order known: nothing is
    // written, the resume number stays at 100 and no further request follows.
    for (const auto& c : cases) {
        restart(magentoPeer({101, 102}), 100);
        peer->fail(c.failure, "sales_flat_order_item");
        importer.importmagento();

        EXPECT_TRUE(column("ShopItemID").isEmpty());
        EXPECT_EQ(resume(), 100);
        const QStringList log = importLog();
        // The abort line names the shop and the Positionen stage, and the end line is still logged
        // after it.
        const QStringList refused = log.filter(q("Import Müller's Laden abgebrochen: Positionen: "));
        ASSERT_EQ(refused.size(), 1) << log.join(q("\n")).toStdString();
        EXPECT_TRUE(refused.first().contains(q(c.reason)))
            << log.join(q("\n")).toStdString();
        EXPECT_EQ(log.last(), q("Abgeschlossen Import Magento/Müller's Laden"));
        EXPECT_EQ(peer->requestCount(), 1);
    }
}

// ---- OXID

std::unique_ptr<BridgePeer> oxidPeer(std::initializer_list<int> orders)
{
    // oxidOrderKey and oxidArticleKey give the keys the peer stores for an order number and an
    // article position, so the tests never spell the keys out.
    auto peer = std::make_unique<BridgePeer>(kUser, kPassword);
    peer->createOxid();
    for (int nr : orders)
        peer->addOxidOrder(nr);
    return peer;
}

class OxidTest : public BridgeShopTest {
protected:
    void SetUp() override
    {
        BridgeShopTest::SetUp();
        // Starts with no orders and resume number 5000; each test adds its own orders.
        peer = oxidPeer({});
        addShop("OXID", "/zezezudivuvA5.php", 5000);
    }

    QString itemsCopy(int nr) const
    {
        // Path of the CSV copy of one order's articles, which the import logs after the order
        // number.
        return h.home() + q("OXID/orderitems") + q(BridgePeer::oxidOrderKey(nr)) + q(".csv");
    }

    oxid::OxidImport importer{h.program.ctx, h.program.log, shops, orders, assignment, options};
};

TEST_F(OxidTest, OrderArticlesBecomeRowsWithTheOrderOnEach)
{
    peer->addOxidOrder(5001);    // no delivery address
    peer->addOxidOrder(5002, 3); // delivered to Austria; its third article a bundle part
    peer->addOxidOrder(5003, 1); // a bundle part only
    peer->exec("UPDATE oxorderarticles SET OXISBUNDLE='1' WHERE OXID IN ('" + BridgePeer::oxidArticleKey(5002, 3) + "', '"
               + BridgePeer::oxidArticleKey(5003, 1) + "')");
    importer.importOXID();

    const QString a1 = q(BridgePeer::oxidArticleKey(5002, 1));
    // Bundle parts write no row: 5002 keeps its articles 1 and 2, and 5003 gives nothing.
    EXPECT_EQ(column("ShopItemID"), (QStringList{q(BridgePeer::oxidArticleKey(5001, 1)), q(BridgePeer::oxidArticleKey(5001, 2)),
                                                 a1, q(BridgePeer::oxidArticleKey(5002, 2))}));
    const std::string key = BridgePeer::oxidOrderKey(5002);
    // The order key is stored as ShopOrderGUID beside the order number.
    expectCells(a1, {{"OrderID", "5002"}, {"ShopOrderNummer", "5002"}, {"ShopOrderGUID", key.c_str()},
                     {"ShopArtikelnummer", "ART-1"}, {"ShopArtikelbeschreibung", "Becher 'Classic' 1"},
                     {"ShopAnzahl", "2"}, {"ShopMWSTSatz", "19"}, {"ShopEinzelpreis", "12.5"},
                     {"ShopFirma", "Müller & Söhne GmbH"}, {"ShopEmail", "kunde5002@example.org"},
                     {"ShopVorname", "Seán"}, {"ShopNachname", "OBrien"}, {"ShopStrasse", "Hauptstraße 5"},
                     {"ShopAdresszeile2", ""}, {"ShopUstAusnahme", "DE123456789"}, {"ShopOrt", "Berlin"},
                     {"ShopLand", "Deutschland"}, {"ShopLaenderkuerzel", "DE"}, {"ShopPostleitzahl", "10115"},
                     {"ShopTelefon", "030 1234"}, {"ShopDatum", "2026-12-19 00:00:00"},
                     {"ShopUhrzeit", "1899-12-30 14:35:22"}, {"ShopBemerkung", "Bitte klingeln; danke"},
                     {"ShopLieferFirma", "Lager GmbH"}, {"ShopLieferVorname", "Tom"}, {"ShopLieferNachname", "Versand"},
                     {"ShopLieferStrasse", "Ringstraße 12"}, {"ShopLieferAdresszeile2", "Stiege 2"},
                     {"ShopLieferOrt", "Wien"}, {"ShopLieferLand", "Österreich"}, {"ShopLieferLaenderkuerzel", "AT"},
                     {"ShopLieferPLZ", "1010"}, {"ShopTelefonAlternativ", "+43 1 234"},
                     {"ShopZahlungArt", "oxidpayadvance"}, {"ShopAuftragsSumme", "59.7"},
                     {"ShopGesamtVersandkosten", "4.9"}, {"ShopWaehrung", "EUR"}, {"ShopVersandart", "oxidstandard"}});
    expectCells(q(BridgePeer::oxidArticleKey(5002, 2)), {{"ShopAnzahl", "1.5"}, {"ShopLieferOrt", "Wien"}});
    // Without a delivery street and town the billing address is the delivery address.
    expectCells(q(BridgePeer::oxidArticleKey(5001, 1)),
                {{"ShopLieferFirma", "Müller & Söhne GmbH"}, {"ShopLieferNachname", "OBrien"},
                 {"ShopLieferVorname", "Seán"}, {"ShopLieferStrasse", "Hauptstraße 5"}, {"ShopLieferPLZ", "10115"},
                 {"ShopLieferOrt", "Berlin"}, {"ShopLieferLand", "Deutschland"}, {"ShopLieferLaenderkuerzel", "DE"}});

    // 5003 wrote nothing, so the resume number stays at 5002.
    EXPECT_EQ(resume(), 5002);
    // Here the AbOrderNo line follows the end line, while MagentoImport logs it before its end
    // line.
    EXPECT_EQ(importLog(), (QStringList{q("Starte Import OXID/Müller's Laden"), q("Laender geladen"), q("Orders geladen"),
                                        q("5001"), itemsCopy(5001), q("5002"), itemsCopy(5002), q("5003"), itemsCopy(5003),
                                        q("Import abgeschlossen für Shop Müller's Laden"), q("AbOrderNo gesetzt auf: 5002")}));
    // One statement for the countries, one for the orders above the resume number in number order,
    // then one articles statement per order key.
    EXPECT_EQ(statements(), (QStringList{q("SELECT * FROM oxcountry"),
                                         q("SELECT * FROM oxorder WHERE OXORDERNR>5000 ORDER BY OXORDERNR"),
                                         q("SELECT * FROM oxorderarticles WHERE OXORDERID='") + q(BridgePeer::oxidOrderKey(5001)) + q("'"),
                                         q("SELECT * FROM oxorderarticles WHERE OXORDERID='") + q(key) + q("'"),
                                         q("SELECT * FROM oxorderarticles WHERE OXORDERID='") + q(BridgePeer::oxidOrderKey(5003)) + q("'")}));
    // OxidImport sends only GET requests, where MagentoImport sends POST.
    for (const auto& r : peer->requests())
        EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(copy(q("OXID/country.csv")).contains(q("Österreich")));
    EXPECT_TRUE(copy(q("OXID/orders.csv")).contains(q("OBrien")));
    EXPECT_FALSE(copy(q("OXID/orders.csv")).contains(q("O'Brien")));
    EXPECT_TRUE(QFile::exists(itemsCopy(5002)));

    // Again: the resume number keeps the old orders out; 5003 is read again and writes nothing.
    importer.importOXID();
    EXPECT_EQ(column("ShopItemID").size(), 4);
    EXPECT_EQ(resume(), 5002);
    // statements() keeps counting across runs. The first run sent five, so index 5 is the second
    // run's countries and index 6 its orders query, now above 5002.
    EXPECT_EQ(statements().at(6), q("SELECT * FROM oxorder WHERE OXORDERNR>5002 ORDER BY OXORDERNR"));
    EXPECT_FALSE(importLog().join(q("|")).contains(q("AbOrderNo")));
}

TEST_F(OxidTest, AnOrderThatCannotBeReadWholeIsLeftOutAndHoldsTheResumeNumber)
{
    // Matches only the articles statement of order 5002.
    const std::string articles = "oxorderarticles WHERE OXORDERID='" + BridgePeer::oxidOrderKey(5002) + "'";
    const struct {
        const char* name;
        std::function<void(BridgePeer&)> setup;
        const char* reason;
    } cases[] = {
        {"articles 500", [&](BridgePeer& p) { p.failStatement(Failure::Status500, articles); },
         "Artikel der Order 5002: keine Antwort vom Shop"},
        {"articles login page", [&](BridgePeer& p) { p.failStatement(Failure::LoginPage, articles); }, "HTML-Seite"},
        {"articles cut off", [&](BridgePeer& p) { p.failStatement(Failure::Truncated, articles); }, "unvollständig"},
        {"impossible date",
         [](BridgePeer& p) { p.exec("UPDATE oxorder SET OXORDERDATE='2026-02-30 10:00:00' WHERE OXORDERNR='5002'"); },
         "Ungültiges Datum"},
        {"order key that is no key",
         [](BridgePeer& p) {
             // The order key is changed in both tables alike, so the articles still belong to the
             // order and only the id check refuses it.
             p.exec("UPDATE oxorderarticles SET OXORDERID='../x' WHERE OXORDERID='" + BridgePeer::oxidOrderKey(5002)
                    + "'; UPDATE oxorder SET OXID='../x' WHERE OXORDERNR='5002'");
         },
         "Ungültige ID: ../x"},
    };
    for (const auto& c : cases) {
        auto next = oxidPeer({5001, 5002, 5003});
        c.setup(*next);
        restart(std::move(next), 5000);
        importer.importOXID();

        // Each order has two articles, so 5001 and 5003 give two rows each and 5002 none, while
        // the resume number holds at 5001.
        EXPECT_EQ(column("OrderID"), (QStringList{q("5001"), q("5001"), q("5003"), q("5003")})) << c.name;
        EXPECT_EQ(resume(), 5001) << c.name;
        expectRefused("5002", c.reason, c.name);
    }

    // The failure gone, the next run writes 5002 and doubles nothing.
    restart(oxidPeer({5001, 5002, 5003}), 5000);
    peer->failStatement(Failure::Status500, articles);
    importer.importOXID();
    peer->failStatement(Failure::None, articles);
    importer.importOXID();
    EXPECT_EQ(column("OrderID"), (QStringList{q("5001"), q("5001"), q("5002"), q("5002"), q("5003"), q("5003")}));
    EXPECT_EQ(resume(), 5003);
}

// A domain naming "https" in any letter case is reached over TLS, verified with the program's CA.
TEST_F(OxidTest, AnHttpsDomainInAnyLetterCaseIsReachedOverVerifiedTls)
{
    // TestCa supplies a CA file plus the certificate and key that the TLS peer serves.
    TestCa ca(h.home());
    auto tlsPeer = std::make_unique<BridgePeer>(kUser, kPassword, ca.certFile, ca.keyFile);
    tlsPeer->createOxid();
    tlsPeer->addOxidOrder(5001);
    // The scheme is rewritten in mixed case, so the importer must match it without regard to
    // letter case.
    const QString domain = tlsPeer->domain().replace(q("https://"), q("HtTpS://"));
    restart(std::move(tlsPeer), 5000);
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ShopDomain=?"), {domain});
    selectShop();
    // The CA is added to a copy of the fixture's options, so only this importer is given it.
    http::Options trusted = options;
    trusted.extraCaFile = ca.caFile;
    oxid::OxidImport tls{h.program.ctx, h.program.log, shops, orders, assignment, trusted};
    tls.importOXID();

    EXPECT_EQ(column("OrderID"), (QStringList{q("5001"), q("5001")}));
    EXPECT_EQ(resume(), 5001);
    // Three requests: the countries, the orders and the articles of 5001.
    EXPECT_EQ(peer->requestCount(), 3);
}

// Countries or orders that cannot be had end the shop's import with one line and write nothing.
TEST_F(OxidTest, CountriesOrOrdersThatCannotBeReadWriteNothing)
{
    // A login page on the countries logs "Laender nicht geladen" before the abort line, while a
    // 500 logs only the abort.
    const struct {
        Failure failure;
        const char* table;
        std::vector<const char*> lines; // between "Starte Import" and the last line
    } cases[] = {
        {Failure::Status500, "oxcountry", {"Import Müller's Laden abgebrochen: Länder: keine Antwort vom Shop"}},
        {Failure::LoginPage, "oxcountry", {"Laender nicht geladen", "Import Müller's Laden abgebrochen: Länder: Antwort ist eine HTML-Seite"}},
        {Failure::PhpError, "oxorder", {"Laender geladen", "Import Müller's Laden abgebrochen: Orders: Antwort enthält eine PHP-Meldung"}},
        {Failure::Ragged, "oxorder", {"Laender geladen", "Import Müller's Laden abgebrochen: Orders: Antwort: Zeile"}},
    };
    for (const auto& c : cases) {
        restart(oxidPeer({5001, 5002}), 5000);
        // fail breaks every statement on the named table.
        peer->fail(c.failure, c.table);
        importer.importOXID();

        EXPECT_TRUE(column("OrderID").isEmpty()) << c.table;
        EXPECT_EQ(resume(), 5000);
        // Lines starting with WebPost-Error are dropped, which leaves the start line, the case's
        // lines and the end line to count.
        QStringList log = importLog().filter(QRegularExpression(q("^(?!WebPost-Error)")));
        ASSERT_EQ(log.size(), static_cast<qsizetype>(c.lines.size() + 2)) << log.join(q("\n")).toStdString();
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(log.at(static_cast<qsizetype>(i + 1)).startsWith(q(c.lines[i]))) << log.at(static_cast<qsizetype>(i + 1)).toStdString();
        EXPECT_EQ(log.last(), q("Import abgeschlossen für Shop Müller's Laden"));
    }
}


// Both kinds through the dispatcher's registration: the unattended run imports them and goes on
// after a shop whose answer is bad.
TEST(MagentoOxidRun, TheUnattendedRunImportsBothKindsAndGoesOnAfterABadShop)
{
    Harness h;
    h.start();
    const auto magento = magentoPeer({101});
    // A second peer with the same order, whose items request is answered with a login page.
    const auto broken = magentoPeer({101});
    const auto oxidShop = oxidPeer({5001});
    broken->fail(Failure::LoginPage, "sales_flat_order_item");
    const struct {
        const char* name;
        const char* kind;
        const BridgePeer& peer;
        qint64 resume;
    } shops[] = {{"A", "Magento", *broken, 100}, {"B", "OXID", *oxidShop, 5000}, {"C", "Magento", *magento, 100}};
    db::Connection& erp = h.dm().ADOConnection1;
    for (const auto& s : shops)
        erp.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopDomain, ShopScriptPfad, "
                   "MySQLDatenbankHost, MySQLDatenbankBenutzer, MySQLDatenbankPasswort, MySQLDatenbankName, "
                   "ShopAbOrderNummer, AutomatischerImport) VALUES (?, ?, ?, '/bridge.php', 'localhost', ?, ?, 'shop', ?, 1)"),
                 {q(s.name), q(s.kind), s.peer.domain(), q(kUser), q(kPassword), s.resume});

    TDatenaustauschOnlineShops window(h.program.ctx, h.program.log, h.dm(), *h.program.GF, *h.program.Windows,
                                      h.form().schedule());
    window.show();
    // Runs the import for the shops stored with AutomatischerImport set to 1.
    window.automatik.ausfuehrungautomatik();

    const QStringList log = h.logFrom(q("Start Import Shop A"));
    const QStringList expected = {
        q("Start Import Shop A"),
        q("Import A abgebrochen: Positionen: Antwort ist eine HTML-Seite statt Daten: Anmeldung"),
        q("Start Import Shop B"),
        q("AbOrderNo gesetzt auf: 5001"),
        q("Start Import Shop C"),
        q("AbOrderNo gesetzt auf: 101"),
        q("Automatischer Import abgeschlossen"),
    };
    // Only the expected lines are kept, in log order, so other lines may fall between them but
    // these must keep their order.
    QStringList seen;
    for (const QString& line : log)
        if (expected.contains(line))
            seen.append(line);
    EXPECT_EQ(seen, expected) << log.join(q("\n")).toStdString();
    QSqlQuery rows = erp.exec(q("SELECT ShopBezeichnung, COUNT(*) FROM AuftragImport GROUP BY ShopBezeichnung ORDER BY 1"));
    QStringList counts;
    while (rows.next())
        counts.append(rows.value(0).toString() + QLatin1Char('=') + rows.value(1).toString());
    // Shop A wrote no row and so forms no group. B and C each give two rows from their single
    // order.
    EXPECT_EQ(counts, (QStringList{q("B=2"), q("C=2")}));
}

} // namespace
