/*
 * Drives the Shopify order import and product mirror against a fake HTTPS shop server that uses a
 * test certificate. SfOrder and product() build the shop's JSON from raw text fragments, and the
 * fixture stores one settings row per shop pointing at that shop's own server. ShopDefinitions,
 * OrderRows and ShopifyImport share the harness connection, so import() reads the stored settings,
 * fetches the listings and writes AuftragImport or ShopImportierteArtikel rows. The tests then
 * check those rows, the requests the server recorded, the log and the stored watermark
 * Shop_UpdatedAfter. Every time check relies on the Berlin time zone set once for the suite.
 */
#include "support/Harness.h"
#include "support/OrderRowsOf.h"

#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/shops/shopify/ShopifyApi.h"
#include "exchange/shops/shopify/ShopifyImport.h"
#include "fakes/ShopifyServer.h"
#include "fakes/TestCa.h"
#include "platform/db/Database.h"
#include "ui/exchange/ExchangeWindow.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <ctime>
#include <memory>

// Readable texts in the failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char* const kKey = "shpka_4711key";
const char* const kPassword = "shppa_geheimesPasswort";
const char* const kVersion = "2024-01";

// Builds a QString from UTF-8 so literals with umlauts and symbols compare exactly as written.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// One order of the fake shop; JSON texts are put in as they stand.
struct SfOrder {
    // Fields are JSON fragments spliced in verbatim: "null" yields a JSON null, quoted text a JSON
    // string, and an empty string leaves the key with no value at all.
    long long id;
    std::string updatedAt = "2024-05-10T10:15:00+02:00";
    std::string createdAt = "2024-05-10T10:00:00+02:00";
    std::string cancelledAt = "null";
    std::string fulfillment = "null";
    std::string financial = "\"paid\"";
    std::string currency = "\"EUR\"";
    std::string price = "\"19.99\"";
    std::string secondSku = "null";
    int lines = 2;

    static long long lineId(long long order, int i) { return order * 10 + i; }

    std::string json() const
    {
        std::string items;
        for (int i = 1; i <= lines; ++i) {
            items += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(lineId(id, i))
                + R"(,"variant_id":)" + std::to_string(4000 + i) + R"(,"product_id":)" + (i == 2 ? "null" : "3001")
                + R"(,"name":"Tasse „Kaffee“ ☕ )" + std::to_string(i) + R"(","quantity":)" + (i == 1 ? "2" : "0")
                + R"(,"sku":)" + (i == 2 ? secondSku : "\"ABC\"") + R"(,"price":)" + price
                + R"(,"tax_lines":[{"title":"MwSt","rate":0.07,"price":"1.31"},{"title":"MwSt","rate":0.19,"price":"3.19"}]})";
        }
        return R"({"id":)" + std::to_string(id) + R"(,"email":"erika@example.org","created_at":")" + createdAt
            + R"(","updated_at":")" + updatedAt + R"(","cancelled_at":)" + cancelledAt + R"(,"currency":)" + currency
            + R"(,"financial_status":)" + financial + R"(,"fulfillment_status":)" + fulfillment
            + R"(,"order_number":)" + std::to_string(1000 + id) + R"(,"total_price":"45.88","total_discounts":"2.00",)"
              R"("total_weight":500,"payment_gateway_names":["gift_card","paypal"],)"
              R"("total_shipping_price_set":{"shop_money":{"amount":"4.90","currency_code":"EUR"}},)"
              R"("billing_address":{"first_name":"Erika","last_name":"Müller","company":null,"address1":"Hauptstr. 1",)"
              R"("address2":"","city":"Berlin","zip":"12345","country_code":"DE","phone":null},)"
              R"("shipping_address":{"first_name":"Max","last_name":"Muster","company":"Muster GmbH","address1":"Ring 2",)"
              R"("address2":"Hof 3","city":"Wien","zip":"1010","country_code":"AT","phone":"+43 1 234"},)"
              R"("shipping_lines":[{"title":"Standard"},{"title":"Express"}],"line_items":[)"
            + items + "]}";
    }
    ShopifyServer::Item item() const { return {id, updatedAt, json()}; }
};

// A product with its variants as the shop answers it; the first variant's sku as JSON text.
ShopifyServer::Item product(long long id, const std::string& updatedAt, int variants,
                            const std::string& firstSku = "\"SKU-1\"")
{
    // Variant ids are id*1000+i, so product 2 with 100 variants yields 2001 to 2100; variant i has
    // stock i and sku SKU-id-i, except the first, which takes firstSku as given.
    std::string items;
    for (int i = 1; i <= variants; ++i) {
        items += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(id * 1000 + i) + R"(,"product_id":)"
            + std::to_string(id) + R"(,"title":"Größe )" + std::to_string(i) + R"(","price":"12.50","sku":)"
            + (i == 1 ? firstSku : "\"SKU-" + std::to_string(id) + "-" + std::to_string(i) + "\"")
            + R"(,"inventory_quantity":)" + std::to_string(i) + R"(,"barcode":null})";
    }
    return {id, updatedAt,
            R"({"id":)" + std::to_string(id) + R"(,"title":"Tasse „Kaffee“ ☕","body_html":"<p>Schön</p>",)"
                R"("vendor":"Laden","status":"active","updated_at":")" + updatedAt + R"(","tags":"","variants":[)"
                + items + "]}"};
}

class ShopifyTest : public ::testing::Test {
protected:
    // TZ is set to Europe/Berlin and tzset() makes the C library read it again before any test
    // converts times, so 10:00+02:00 and 08:00Z in May both show as 10:00 local.
    static void SetUpTestSuite()
    {
        // Local times of the shop's answers as a German office sees them.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void SetUp() override { h.start(); }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    // Each call starts a new server and stores a settings row with its host, the given password,
    // AN_ADD_PREFIX " X-" and an empty suffix, then selects the shop; the returned reference stays
    // valid as the vector grows because each server is held by unique_ptr.
    ShopifyServer& addShop(const QString& name, const char* password = kPassword)
    {
        // The server is always given kKey and kPassword, so a different password stored in the
        // settings row makes it refuse the requests, as the 401 test relies on.
        servers.push_back(std::make_unique<ShopifyServer>(kKey, kPassword, kVersion, ca.certFile, ca.keyFile));
        ShopifyServer& s = *servers.back();
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, ApiUserName, "
                     "ApiPassword, Shop_ApiVersion, AN_ADD_PREFIX, AN_ADD_SUFFIX) VALUES (?, 'shopify', ?, ?, ?, ?, ?, '')"),
                   {name, s.host(), q(kKey), q(password), q(kVersion), q(" X-")});
        selectShop(name);
        return s;
    }

    // Reopens the shop query, moves to the named row and reloads settings and paths, so values
    // just changed in the table reach the import.
    void selectShop(const QString& name)
    {
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), name));
        shops.refreshSettingsAndPaths();
    }

    void setShopValue(const QString& shop, const char* column, const QVariant& value)
    {
        // The column name goes into the statement text through arg because only values can be
        // bound; the shop is then selected again so the change is read.
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET %1=? WHERE ShopBezeichnung=?").arg(q(column)),
                   {value, shop});
        selectShop(shop);
    }

    QDateTime watermark(const QString& shop)
    {
        // A null Shop_UpdatedAfter gives an invalid QDateTime, which the tests compare like any
        // other expected value.
        const QVariant v = erp().scalar(
            q("SELECT Shop_UpdatedAfter FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung=?"), {shop});
        return v.isNull() ? QDateTime() : db::toDateTime(v);
    }

    QStringList column(const QString& shop, const char* field) { return orderColumn(erp(), shop, field); }

    QStringList orderIds(const QString& shop) { return orderIdsOf(erp(), shop); }

    // The updated_at_min of every order listing the server was asked for.
    static QStringList sinceParameters(const ShopifyServer& server, const std::string& resource)
    {
        // Takes the text after "updated_at_min=" (15 characters) up to the end of the query, from
        // requests whose path contains resource; this works because the parameter comes last, as
        // in "status=any&updated_at_min=...".
        QStringList found;
        for (const auto& r : server.requests()) {
            const std::size_t at = r.query.find("updated_at_min=");
            if (r.path.find(resource) != std::string::npos && at != std::string::npos)
                found.append(QString::fromStdString(r.query.substr(at + 15)));
        }
        return found;
    }

    QString logText() { return h.logLines().join(QLatin1Char('\n')); }

    // Members are built in declaration order: ca needs h's home folder, shops needs the program
    // and connection, and importer takes shops and orders, so this order has to stay.
    Headless h;
    TestCa ca{h.home()};
    std::vector<std::unique_ptr<ShopifyServer>> servers;
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
    http::Options options = http::Options::forProgramFolder(h.home());
    ShopifyImport importer{h.program.ctx, h.program.log, shops, orders, h.dm().ADOConnection1, options};
};

TEST_F(ShopifyTest, AnOrderBecomesOneRowPerLineItem)
{
    const QString shop = q("Laden");
    ShopifyServer& server = addShop(shop);
    server.putOrder(SfOrder{1}.item());
    importer.import();

    // One row per line item, ids 11 and 12; the log is printed if this fails.
    ASSERT_EQ(column(shop, "ShopItemID"), (QStringList{q("11"), q("12")})) << logText().toStdString();
    QSqlQuery r = erp().exec(q("SELECT * FROM AuftragImport WHERE ShopBezeichnung=? ORDER BY ShopItemID"), {shop});
    ASSERT_TRUE(r.next());
    // Expected first row: paypal is the second gateway name, Express the second shipping line and
    // 19 the higher tax rate; the prefix " X-" before sku ABC appears as X-ABC; a null billing
    // company and phone become empty text.
    const struct {
        const char* column;
        QString value;
    } first[] = {
        {"OrderID", q("1")}, {"ShopOrderNummer", q("1001")}, {"ShopEmail", q("erika@example.org")},
        {"ShopZahlungArt", q("paypal")}, {"ShopGesamtVersandkosten", q("4.9")}, {"ShopGesamtRabatt", q("2")},
        {"ShopAuftragsSumme", q("45.88")}, {"ShopZahlungStatus", q("paid")}, {"ShopOrderStatus", q("paid")},
        {"ShopLieferNachname", q("Muster")}, {"ShopLieferVorname", q("Max")}, {"ShopLieferOrt", q("Wien")},
        {"ShopLieferPLZ", q("1010")}, {"ShopLieferLaenderkuerzel", q("AT")}, {"ShopLieferFirma", q("Muster GmbH")},
        {"ShopLieferStrasse", q("Ring 2")}, {"ShopLieferAdresszeile2", q("Hof 3")},
        {"ShopTelefonAlternativ", q("+43 1 234")}, {"ShopNachname", q("Müller")}, {"ShopVorname", q("Erika")},
        {"ShopOrt", q("Berlin")}, {"ShopPostleitzahl", q("12345")}, {"ShopLaenderkuerzel", q("DE")},
        {"ShopFirma", q("")}, {"ShopStrasse", q("Hauptstr. 1")}, {"ShopTelefon", q("")}, {"ShopWaehrung", q("EUR")},
        {"ShopGesamtGewicht", q("500")}, {"ShopAnzahl", q("2")}, {"ShopArtikelnummer", q("X-ABC")},
        {"ShopArtikelbeschreibung", q("Tasse „Kaffee“ ☕ 1")}, {"ShopOrderProductsID", q("3001")},
        {"ShopOrderVariationID", q("4001")}, {"ShopEinzelpreis", q("19.99")}, {"ShopMWSTSatz", q("19")},
        {"ShopVersandart", q("Express")},
    };
    for (const auto& c : first)
        EXPECT_EQ(r.value(q(c.column)).toString(), c.value) << c.column;
    // 10:00 at +02:00 is 10:00 in Berlin in May.
    EXPECT_EQ(db::toDateTime(r.value(q("ShopDatum"))).date(), QDate(2024, 5, 10));
    EXPECT_EQ(db::toDateTime(r.value(q("ShopUhrzeit"))).time(), QTime(10, 0));
    EXPECT_EQ(db::toDateTime(r.value(q("ShopUpdated"))), QDateTime(QDate(2024, 5, 10), QTime(10, 15)));
    // JSON nulls are no article number and no product id; a line of quantity 0 is kept.
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(q("ShopArtikelnummer")).toString(), q("X-"));
    EXPECT_EQ(r.value(q("ShopOrderProductsID")).toString(), q(""));
    EXPECT_EQ(r.value(q("ShopAnzahl")).toDouble(), 0.0);

    // Key and password go as HTTP Basic, never in the address or the log.
    const auto requests = server.requests();
    // The order fits on one page, so one request. With no watermark stored, the time sent is
    // 1899-12-30 00:00 local moved four hours back under the rule tested below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, "/admin/api/2024-01/orders.json");
    EXPECT_EQ(requests.front().query, "status=any&updated_at_min=1899-12-29T20:00:00.000Z");
    EXPECT_EQ(requests.front().authorization,
              "Basic " + QByteArray(QByteArray(kKey) + ":" + kPassword).toBase64().toStdString());
    const QString log = logText();
    EXPECT_TRUE(log.contains(q("Starte Import shopify/Laden")));
    EXPECT_TRUE(log.contains(q("Abgeschlossen Import shopify/Laden")));
    EXPECT_FALSE(log.contains(q(kPassword)));
    EXPECT_FALSE(log.contains(q(kKey)));
    EXPECT_TRUE(QFile::exists(h.home() + q("shopify/orders.json")));
    // The watermark becomes the order's updated_at, 10:15 at +02:00, which is 10:15 in Berlin.
    EXPECT_EQ(watermark(shop), QDateTime(QDate(2024, 5, 10), QTime(10, 15)));
}

TEST_F(ShopifyTest, StatusFollowsCancellationFulfilmentAndPayment)
{
    // A cancellation time makes the status cancelled whatever the fulfilment; otherwise fulfilment
    // decides, then the financial status; all nulls give empty text for both. The payment status
    // follows financial_status.
    const struct {
        const char* cancelledAt;
        const char* fulfillment;
        const char* financial;
        const char* status;
        const char* payment;
    } cases[] = {
        {"\"2024-05-10T11:00:00+02:00\"", "\"fulfilled\"", "\"refunded\"", "cancelled", "refunded"},
        {"null", "\"fulfilled\"", "\"paid\"", "fulfilled", "paid"},
        {"null", "\"partial\"", "\"paid\"", "partial", "paid"},
        {"null", "null", "\"pending\"", "pending", "pending"},
        {"null", "null", "null", "", ""},
    };
    const QString shop = q("Status");
    ShopifyServer& server = addShop(shop);
    // Order ids run from 1 to 5 in case order, so the second loop finds each case's row by
    // OrderID; lines=1 gives one row per order.
    long long n = 0;
    for (const auto& c : cases)
        server.putOrder(SfOrder{.id = ++n, .cancelledAt = c.cancelledAt, .fulfillment = c.fulfillment,
                                .financial = c.financial, .lines = 1}
                            .item());
    importer.import();
    n = 0;
    for (const auto& c : cases) {
        QSqlQuery r = erp().exec(q("SELECT ShopOrderStatus, ShopZahlungStatus FROM AuftragImport WHERE OrderID=?"),
                                 {QString::number(++n)});
        ASSERT_TRUE(r.next()) << c.status;
        EXPECT_EQ(r.value(0).toString(), q(c.status));
        EXPECT_EQ(r.value(1).toString(), q(c.payment));
    }
}

TEST_F(ShopifyTest, TimeParameterIsTheLocalValueFourHoursEarlierLabelledUtc)
{
    // Worked values: 12:00 local is sent as 08:00Z; midnight on 1 Jan 2000 as 20:00 on 31 Dec
    // 1999; 03:59:58.125 as 23:59:58.125 the day before, with milliseconds kept as three digits.
    const struct {
        QDateTime local;
        const char* sent;
    } cases[] = {
        {QDateTime(QDate(2024, 5, 10), QTime(12, 0)), "2024-05-10T08:00:00.000Z"},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "1999-12-31T20:00:00.000Z"},
        {QDateTime(QDate(2024, 1, 1), QTime(3, 59, 58, 125)), "2023-12-31T23:59:58.125Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shopify::Api::timeParameter(c.local), q(c.sent));
}

TEST_F(ShopifyTest, NextLinkIsReadFromTheLinkHeader)
{
    // The URL in angle brackets of the part marked rel="next" is returned wherever that part
    // stands; with only a previous link or an empty header the result is empty.
    const struct {
        const char* header;
        const char* next;
    } cases[] = {
        {R"(<https://s.example/admin/api/2024-01/orders.json?limit=50&page_info=abc>; rel="next")",
         "https://s.example/admin/api/2024-01/orders.json?limit=50&page_info=abc"},
        {R"(<https://s.example/a.json?page_info=p>; rel="previous", <https://s.example/a.json?page_info=n>; rel="next")",
         "https://s.example/a.json?page_info=n"},
        {R"(<https://s.example/a.json?page_info=p>; rel="previous")", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shopify::Api::nextLink(c.header), q(c.next)) << c.header;
}

// Seven orders on pages of three: every page is read, the watermark waits for the last one.
TEST_F(ShopifyTest, PagesAreFollowedUntilExhaustedAndReadingAgainDoublesNothing)
{
    const QString shop = q("Seiten");
    ShopifyServer& server = addShop(shop);
    server.setPageSize(3);
    // updatedAt uses n % 7, so orders 1 to 6 fall on 11 to 16 May and order 7 on 10 May; the
    // newest is order 6, 16 May 08:00 UTC.
    for (long long n = 1; n <= 7; ++n)
        server.putOrder(SfOrder{.id = n, .updatedAt = "2024-05-1" + std::to_string(n % 7) + "T08:00:00Z", .lines = 1}
                            .item());
    setShopValue(shop, "Shop_UpdatedAfter", QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    importer.import();
    EXPECT_EQ(orderIds(shop).size(), 7) << logText().toStdString();
    const auto requests = server.requests();
    // Seven orders in pages of three take three requests; the first sends the watermark 1 May
    // 12:00 local as 08:00Z, the later ones start with page_info and still carry credentials.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.at(0).query, "status=any&updated_at_min=2024-05-01T08:00:00.000Z");
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests.at(i).query.rfind("page_info=", 0), 0u) << requests.at(i).query;
        EXPECT_FALSE(requests.at(i).authorization.empty());
    }
    // 2024-05-16 08:00 UTC is 10:00 in Berlin.
    EXPECT_EQ(watermark(shop), QDateTime(QDate(2024, 5, 16), QTime(10, 0)));

    // The shop changes an order: the next import rewrites its row and adds none.
    server.putOrder(SfOrder{.id = 6, .updatedAt = "2024-05-17T08:00:00Z", .price = "25", .lines = 1}.item());
    // The local ReferenzAuftrag set on order 6 has to survive the second import rewriting that
    // row.
    erp().exec(q("UPDATE AuftragImport SET ReferenzAuftrag='AU-1' WHERE OrderID='6'"));
    importer.import();
    EXPECT_EQ(column(shop, "ShopItemID").size(), 7);
    EXPECT_EQ(erp().scalar(q("SELECT ShopEinzelpreis FROM AuftragImport WHERE OrderID='6'")).toDouble(), 25.0);
    EXPECT_EQ(erp().scalar(q("SELECT ReferenzAuftrag FROM AuftragImport WHERE OrderID='6'")).toString(), q("AU-1"));
    // The second listing starts from the stored watermark, 16 May 10:00 local, sent four hours
    // earlier as 06:00Z.
    EXPECT_EQ(sinceParameters(server, "orders").last(), q("2024-05-16T06:00:00.000Z"));
    EXPECT_EQ(watermark(shop), QDateTime(QDate(2024, 5, 17), QTime(10, 0)));
}

// Three orders updated on 8, 10 and 12 May; the middle one meets trouble.
TEST_F(ShopifyTest, WatermarkMovesOnlyPastOrdersWrittenWhole)
{
    using Trouble = std::function<void(ShopifyServer&, SfOrder&)>;
    const QDateTime before(QDate(2024, 5, 1), QTime(0, 0));
    // When the listing finishes but order 2 cannot be written, order 3 still is and the watermark
    // stops at order 2's own time, 10 May 10:00; when a page fails, is not JSON or links to
    // another host, the watermark stays at before even if order 1 was written.
    const struct {
        const char* name;
        Trouble trouble;
        QDateTime mark;
        QStringList written;
    } cases[] = {
        {"all well", [](ShopifyServer&, SfOrder&) {}, QDateTime(QDate(2024, 5, 12), QTime(10, 0)),
         {q("1"), q("2"), q("3")}},
        {"missing currency", [](ShopifyServer&, SfOrder& o) { o.currency.clear(); },
         QDateTime(QDate(2024, 5, 10), QTime(10, 0)), {q("1"), q("3")}},
        {"bad creation time", [](ShopifyServer&, SfOrder& o) { o.createdAt = "gestern"; },
         QDateTime(QDate(2024, 5, 10), QTime(10, 0)), {q("1"), q("3")}},
        {"second page fails", [](ShopifyServer& s, SfOrder&) { s.failPage("orders", 2); }, before, {q("1")}},
        {"listing no JSON", [](ShopifyServer& s, SfOrder&) { s.answerRaw("orders", "<html>Wartung</html>"); },
         before, {}},
        {"next page elsewhere", [](ShopifyServer& s, SfOrder&) { s.linkToOtherHost(true); }, before, {q("1")}},
    };
    int k = 0;
    // Each case gets its own shop and server with one order per page, so the three orders come on
    // three pages and the cases' rows do not mix.
    for (const auto& c : cases) {
        const QString shop = q("Marke ") + QString::number(++k);
        ShopifyServer& server = addShop(shop);
        server.setPageSize(1);
        setShopValue(shop, "Shop_UpdatedAfter", before);
        SfOrder second{.id = 2, .updatedAt = "2024-05-10T08:00:00Z"};
        c.trouble(server, second);
        std::string json = second.json();
        // An emptied currency leaves "currency":, in the JSON; those 12 characters are cut so the
        // key is missing altogether.
        if (second.currency.empty())
            json.replace(json.find(R"("currency":,)"), 12, "");
        server.putOrder({2, second.updatedAt, json});
        server.putOrder(SfOrder{.id = 1, .updatedAt = "2024-05-08T08:00:00Z"}.item());
        server.putOrder(SfOrder{.id = 3, .updatedAt = "2024-05-12T08:00:00Z"}.item());
        // Some troubles end import() with an exception; its text then has to name the HTTP 500 or
        // the other host ("fremder"), and the checks below still run.
        try {
            importer.import();
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(q("500")) || QString::fromUtf8(e.what()).contains(q("fremder")))
                << c.name << ": " << e.what();
        }
        EXPECT_EQ(orderIds(shop), c.written) << c.name << "\n" << logText().toStdString();
        EXPECT_EQ(watermark(shop), c.mark) << c.name;
        // No order is half there.
        EXPECT_EQ(column(shop, "ShopItemID").size(), 2 * c.written.size()) << c.name;

        // Once the shop is well again, the next import brings whatever was left.
        server.clearFailures();
        server.linkToOtherHost(false);
        server.putOrder(SfOrder{.id = 2, .updatedAt = "2024-05-10T08:00:00Z"}.item());
        importer.import();
        EXPECT_EQ(orderIds(shop), (QStringList{q("1"), q("2"), q("3")})) << c.name;
        EXPECT_EQ(watermark(shop), QDateTime(QDate(2024, 5, 12), QTime(10, 0))) << c.name;
    }
}

TEST_F(ShopifyTest, TooManyRequestsWaitsAndTriesAgain)
{
    // limited is how many requests are refused as too many; a Retry-After of "1.0" and an empty
    // one both log a wait of 1 s, "0" logs 0 s.
    const struct {
        int limited;
        const char* retryAfter;
        const char* line;
    } cases[] = {
        {1, "1.0", "Shop meldet zu viele Anfragen, neuer Versuch in 1 s"},
        {webapi::kRateLimitRetries, "", "Shop meldet zu viele Anfragen, neuer Versuch in 1 s"},
        {2, "0", "Shop meldet zu viele Anfragen, neuer Versuch in 0 s"},
    };
    int k = 0;
    for (const auto& c : cases) {
        const QString shop = q("Andrang ") + QString::number(++k);
        ShopifyServer& server = addShop(shop);
        server.putOrder(SfOrder{1}.item());
        server.rateLimit(c.limited, c.retryAfter);
        // The log keeps lines from earlier cases, so lines are counted before and after, and each
        // refused request has to add exactly one retry line.
        const qsizetype before = h.logLines().filter(q(c.line)).size();
        importer.import();
        EXPECT_EQ(orderIds(shop).size(), 1) << c.limited;
        EXPECT_EQ(h.logLines().filter(q(c.line)).size() - before, c.limited) << c.limited;
    }
    // Beyond the retries the import ends with the shop's answer.
    const QString shop = q("Andrang ohne Ende");
    ShopifyServer& server = addShop(shop);
    server.putOrder(SfOrder{1}.item());
    // One refusal more than kRateLimitRetries ends import() with HttpError and writes no rows.
    server.rateLimit(webapi::kRateLimitRetries + 1, "0");
    EXPECT_THROW(importer.import(), http::HttpError);
    EXPECT_TRUE(orderIds(shop).isEmpty());
}

TEST_F(ShopifyTest, WrongPasswordEndsTheImportWithoutRows)
{
    const QString shop = q("Falsch");
    // The server knows only kPassword, so the stored wrong password gets 401; neither the error
    // text nor the log may contain it, and the missing closing log line shows the import did not
    // finish.
    ShopifyServer& server = addShop(shop, "falsches-Passwort");
    server.putOrder(SfOrder{1}.item());
    try {
        importer.import();
        ADD_FAILURE() << "no error";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.code(), 401);
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(q("falsches-Passwort")));
    }
    EXPECT_TRUE(orderIds(shop).isEmpty());
    EXPECT_FALSE(logText().contains(q("falsches-Passwort")));
    EXPECT_FALSE(logText().contains(q("Abgeschlossen Import")));
}

TEST(ShopifyDispatch, ImportThroughTheDispatcher)
{
    // Uses Harness and a real window instead of the fixture; the shop is stored with
    // AutomatischerImport = 1, and one order with two lines gives two rows.
    Harness h;
    h.start();
    const TestCa ca(h.home());
    ShopifyServer server(kKey, kPassword, kVersion, ca.certFile, ca.keyFile);
    server.putOrder(SfOrder{1}.item());
    h.dm().ADOConnection1.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                                 "ApiUserName, ApiPassword, Shop_ApiVersion, AutomatischerImport) "
                                 "VALUES ('Sechs', 'shopify', ?, ?, ?, ?, 1)"),
                               {server.host(), q(kKey), q(kPassword), q(kVersion)});
    TDatenaustauschOnlineShops window(h.program.ctx, h.program.log, h.dm(), *h.program.GF, *h.program.Windows,
                                      h.form().schedule());
    window.show();
    window.automatik.btnAutoImportClick();
    EXPECT_EQ(h.dm().ADOConnection1.scalar(q("SELECT COUNT(*) FROM AuftragImport WHERE ShopBezeichnung='Sechs'")).toInt(), 2);
}

TEST_F(ShopifyTest, ProductMirrorWritesEveryVariantAfterTheOrders)
{
    const QString shop = q("Spiegel");
    ShopifyServer& server = addShop(shop);
    // ArtikelAPIAusfuehren is set to 1 so that this shop's import also mirrors products.
    setShopValue(shop, "ArtikelAPIAusfuehren", 1);
    server.setPageSize(2);
    server.putOrder(SfOrder{1}.item());
    server.putProduct(product(1, "2024-05-10T10:00:00+02:00", 2, "null"));
    server.putProduct(product(2, "2024-05-11T10:00:00+02:00", 100));
    // A variant without id: the product is left out whole, the others go on.
    ShopifyServer::Item broken = product(3, "2024-05-12T10:00:00+02:00", 2);
    // The text {"id":3002, is 11 characters; replacing it with "{" leaves product 3's second
    // variant without an id.
    broken.json.replace(broken.json.find(R"({"id":3002,)"), 11, "{");
    server.putProduct(broken);
    // A row the mirror had of the first variant keeps its tax rate, the gross price follows it.
    erp().exec(q("INSERT INTO ShopImportierteArtikel (ShopBezeichnung, ShopArtikelnummer, ShopSteuersatz, "
                 "VelmoArtikelnummer) VALUES (?, '1001', 19, 'ERP-1')"),
               {shop});
    importer.import();

    const auto value = [&](const char* number, const char* column) {
        return erp().scalar(q("SELECT %1 FROM ShopImportierteArtikel WHERE ShopBezeichnung=? AND ShopArtikelnummer=?")
                                .arg(q(column)),
                            {shop, q(number)});
    };
    // 102 rows: the two variants of product 1 plus the hundred of product 2; product 3 adds none,
    // so 3001 has no row.
    EXPECT_EQ(erp().scalar(q("SELECT COUNT(*) FROM ShopImportierteArtikel WHERE ShopBezeichnung=?"), {shop}).toInt(),
              102)
        << logText().toStdString();
    const struct {
        const char* number;
        const char* column;
        QString value;
    } cases[] = {
        {"1001", "ShopwareArtikelID", q("1")},   {"1001", "ShopifySKU", q("")},
        {"1001", "ShopPrice", q("12.5")},         {"1001", "ShopPreisBrutto", q("14.88")},
        {"1001", "VelmoArtikelnummer", q("ERP-1")}, {"1001", "ShopStatusText", q("active")},
        {"1001", "ShopArtikelueberschrift", q("Tasse „Kaffee“ ☕")}, {"1001", "ShopArtikelbeschreibung", q("<p>Schön</p>")},
        {"1002", "ShopifySKU", q("SKU-1-2")},     {"1002", "ShopwareStock", q("2")},
        {"1002", "ShopPreisBrutto", q("12.5")},   {"1002", "publizieren", q("0")},
        {"2100", "ShopifySKU", q("SKU-2-100")},   {"2100", "ShopwareStock", q("100")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.number, c.column).toString(), c.value) << c.number << " " << c.column;
    // ShopwareLastChange of 2001 is product 2's update, 10:00 at +02:00 on 11 May, which is 10:00
    // in Berlin.
    EXPECT_EQ(db::toDateTime(value("2001", "ShopwareLastChange")), QDateTime(QDate(2024, 5, 11), QTime(10, 0)));
    EXPECT_TRUE(value("1001", "ShopwareDATA").toString().startsWith(q(R"({"id":1,"title":)")));
    EXPECT_TRUE(value("3001", "ShopArtikelnummer").isNull());

    // The first mirror run asks from 1999-12-31T20:00Z, which is midnight on 1 Jan 2000 local
    // under the four-hour rule; the failed product is logged by its id 3.
    const QString log = logText();
    EXPECT_TRUE(log.contains(q("Starte Artikel-Import shopify/Spiegel")));
    EXPECT_TRUE(log.contains(q("Abgeschlossen Artikel-Import shopify/Spiegel")));
    EXPECT_TRUE(log.contains(q("Fehler bei Produkt 3: ")));
    // The address is logged without key and password.
    EXPECT_TRUE(log.contains(q("https://") + server.host() + q("/admin/api/2024-01/products.json?updated_at_min=")
                             + q("1999-12-31T20:00:00.000Z")));
    EXPECT_FALSE(log.contains(q(kPassword)));
    EXPECT_FALSE(log.contains(q(kKey)));
    EXPECT_TRUE(QFile::exists(h.home() + q("shopify/products.json")));

    // The next mirror run asks from the newest mirrored change on.
    importer.import();
    // Product 3 of 12 May was left out, so the newest mirrored change is product 2's 11 May 10:00
    // local, sent as 06:00Z.
    EXPECT_EQ(sinceParameters(server, "products").last(), q("2024-05-11T06:00:00.000Z"));
}

} // namespace
