/*
 * Tests the Shopware6 order import against a fake shop server. Each test registers shops in
 * AuftragImportShopEinstellungen that point at a Shopware6Server, fills the server with orders
 * built by Sw6Order, and runs Shopware6Import::import. It then checks the AuftragImport rows, the
 * per-shop watermark Shop_UpdatedAfter, the requests the server recorded and the log lines. The
 * fixture wires ShopDefinitions, OrderRows, HTTP options and a TokenStore into one importer that
 * lives for the whole test, so cached tokens and already-written orders carry over between
 * imports. The last test runs the same import through the exchange window's automatic import
 * instead.
 */
#include "support/Harness.h"
#include "support/OrderRowsOf.h"

#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/shops/shopware6/Shopware6Import.h"
#include "fakes/Shopware6Server.h"
#include "platform/db/Database.h"
#include "ui/exchange/ExchangeWindow.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

// Readable texts in the failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Default credentials that addShop gives both the fake server and the shop row, as ApiUserName and
// ApiPassword; the first test checks that the password never reaches the log.
const char* const kClient = "SWIA-CLIENT-1";
const char* const kSecret = "geheim-Secret-4711";

// Reads literals as UTF-8 so that umlauts, typographic quotes and the emoji in the expected texts
// compare equal to what the import stored.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Formats n as 32 lowercase hex digits, zero-padded on the left, the shape of the ids the fake
// shop uses; hexId(7) is 31 zeros followed by "7".
std::string hexId(int n)
{
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')).toStdString();
}

// Fixed ids, so that the countries and the currency registered by addShop match the ids that every
// built order refers to.
const std::string kGermany = hexId(0xde);
const std::string kAustria = hexId(0xa7);
const std::string kEuro = hexId(0xe0);

// One order of the fake shop; JSON texts are put in as they stand.
struct Sw6Order {
    // The order's number; its id, its line ids and its orderNumber (10000 + n) are all derived
    // from it.
    int n;
    std::string orderDateTime = "2024-05-10T08:15:00.000+00:00";
    // Number of order_line_item entries; 0 leaves only the delivery item in the list.
    int lines = 2;
    // Raw JSON text, so a case can set it to "null" and make the billing country lookup fail.
    std::string billingCountry = "\"" + kGermany + "\"";
    // Shared by every line; with price 100 and tax 19 the first test expects a unit price of 119.
    std::string calculatedTaxes = R"([{"tax":19,"taxRate":19,"price":100}])";
    std::string secondProductNumber = "null";
    // The second line's payload member with its comma, when it is no product's.
    std::string secondPayload = {};

    std::string id() const { return hexId(n); }
    static std::string lineId(int n, int i) { return hexId(n * 100 + i); }

    Shopware6Server::Order build() const
    {
        // The delivery item comes first, so every order starts with an item that is not an order
        // line.
        std::string items = R"({"id":")" + hexId(n * 100 + 99) + R"(","type":"order_delivery","attributes":{}})";
        for (int i = 1; i <= lines; ++i) {
            const std::string number = i == 2 ? secondProductNumber : "\"SW-" + std::to_string(i) + "\"";
            const std::string payload = i == 2 && !secondPayload.empty()
                ? secondPayload
                : R"("payload":{"productNumber":)" + number + "},";
            // The label mixes typographic quotes and an emoji to check that UTF-8 text survives
            // the import.
            items += R"(,{"id":")" + lineId(n, i) + R"(","type":"order_line_item","attributes":{"position":)"
                + std::to_string(i) + R"(,"quantity":)" + (i == 1 ? "2" : "0")
                + R"(,"label":"Tasse „Kaffee“ ☕",)" + payload + R"("price":{"calculatedTaxes":)" + calculatedTaxes
                + "}}}";
        }
        // amountTotal is sent as the string "242.90"; the first address uses billingCountry and
        // the second is in Austria, which the first test expects in the delivery columns.
        return {id(), orderDateTime,
                R"({"orderNumber":")" + std::to_string(10000 + n) + R"(","orderDateTime":")" + orderDateTime
                    + R"(","currencyId":")" + kEuro + R"(","shippingTotal":4.9,"amountTotal":"242.90"})",
                "[" + items + "]",
                R"({"countryId":)" + billingCountry + R"(,"firstName":"Erika","lastName":"Müller","company":null,)"
                    R"("street":"Hauptstr. 1","zipcode":"12345","city":"Berlin","phoneNumber":"030 1"})",
                R"({"countryId":")" + kAustria + R"(","firstName":"Max","lastName":"Muster","company":"Muster GmbH",)"
                    R"("street":"Ring 2","zipcode":"1010","city":"Wien"})",
                R"({"email":"erika@example.org","customerId":")" + hexId(7) + R"(","customerNumber":"K-7"})"};
    }
};

class Shopware6Test : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    // Servers are held through unique_ptr in a vector, so the returned reference stays valid when
    // later calls add more shops.
    Shopware6Server& addShop(const QString& name, const char* client = kClient, const char* secret = kSecret)
    {
        servers.push_back(std::make_unique<Shopware6Server>(client, secret));
        Shopware6Server& s = *servers.back();
        s.addCountry(kGermany, R"({"name":"Deutschland","iso":"DE"})");
        s.addCountry(kAustria, R"({"name":"Österreich","iso":"AT"})");
        s.addCurrency(kEuro, R"({"isoCode":"EUR","symbol":"€"})");
        // The server's base URL goes into ShopScriptPfad; that is how the import finds this fake
        // shop.
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, ApiUserName, "
                     "ApiPassword) VALUES (?, 'Shopware6', ?, ?, ?)"),
                   {name, s.baseUrl(), q(client), q(secret)});
        // Reselects after the insert so that ShopDefinitions sees the new row before any import.
        selectShop(name);
        return s;
    }

    // Reopens the shop query to pick up changed rows, then locates the shop by name; a failed
    // ASSERT only leaves this helper, not the calling test.
    void selectShop(const QString& name)
    {
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), name));
        shops.refreshSettingsAndPaths();
    }

    // Stores midnight of the given day, then reselects so that the cached settings carry the new
    // watermark.
    void setWatermark(const QString& shop, const QDate& day)
    {
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET Shop_UpdatedAfter=? WHERE ShopBezeichnung=?"),
                   {QDateTime(day, QTime(0, 0)), shop});
        selectShop(shop);
    }

    QDate watermark(const QString& shop)
    {
        const QVariant v = erp().scalar(
            q("SELECT Shop_UpdatedAfter FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung=?"), {shop});
        // An empty watermark comes back as an invalid QDate.
        return v.isNull() ? QDate() : db::toDateTime(v).date();
    }

    QStringList column(const QString& shop, const char* field) { return orderColumn(erp(), shop, field); }

    QStringList orderIds(const QString& shop) { return orderIdsOf(erp(), shop); }

    QString logText() { return h.logLines().join(QLatin1Char('\n')); }

    // Members are built in declaration order, so h must come first and importer last: each
    // initializer below uses members declared above it.
    Headless h;
    std::vector<std::unique_ptr<Shopware6Server>> servers;
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
    http::Options options = http::Options::forProgramFolder(h.home());
    // Shared with the importer; assigning an empty store drops every cached token.
    shopware6::TokenStore tokens;
    Shopware6Import importer{h.program.ctx, h.program.log, shops, orders, options, tokens};
};

TEST_F(Shopware6Test, AnOrderBecomesOneRowPerPosition)
{
    const QString shop = q("Laden");
    Shopware6Server& server = addShop(shop);
    server.addOrder(Sw6Order{1}.build());
    importer.import();

    ASSERT_EQ(column(shop, "ShopItemID"), (QStringList{q(Sw6Order::lineId(1, 1).c_str()), q(Sw6Order::lineId(1, 2).c_str())}))
        << logText().toStdString();
    QSqlQuery r = erp().exec(q("SELECT * FROM AuftragImport WHERE ShopBezeichnung=? ORDER BY ShopItemID"), {shop});
    ASSERT_TRUE(r.next());
    const struct {
        const char* column;
        QString value;
    } first[] = {
        {"OrderID", q(hexId(1).c_str())}, {"ShopOrderNummer", q("10001")}, {"ShopItemPosition", q("1")},
        {"ShopAnzahl", q("2")}, {"ShopMWSTSatz", q("19")}, {"ShopEinzelpreis", q("119")},
        {"ShopArtikelbeschreibung", q("Tasse „Kaffee“ ☕")}, {"ShopArtikelnummer", q("SW-1")},
        {"ShopUhrzeit", q("08:15:00")}, {"ShopGesamtVersandkosten", q("4.9")}, {"ShopAuftragsSumme", q("242.9")},
        {"ShopNachname", q("Müller")}, {"ShopVorname", q("Erika")}, {"ShopFirma", q("")},
        {"ShopStrasse", q("Hauptstr. 1")}, {"ShopPostleitzahl", q("12345")}, {"ShopOrt", q("Berlin")},
        {"ShopLand", q("Deutschland")}, {"ShopLaenderkuerzel", q("DE")}, {"ShopTelefon", q("030 1")},
        {"ShopLieferNachname", q("Muster")}, {"ShopLieferFirma", q("Muster GmbH")}, {"ShopLieferPLZ", q("1010")},
        {"ShopLieferOrt", q("Wien")}, {"ShopLieferLand", q("Österreich")}, {"ShopLieferLaenderkuerzel", q("AT")},
        {"Laenderkuerzel", q("AT")}, {"ShopWaehrung", q("EUR")}, {"ShopEmail", q("erika@example.org")},
        {"ShopCustomerID", q(hexId(7).c_str())}, {"ShopCustomerNumber", q("K-7")},
    };
    for (const auto& c : first) {
        QString value = r.value(q(c.column)).toString();
        // The time of day is held as a date-time, so only its time part is compared.
        if (QString::fromLatin1(c.column) == QLatin1String("ShopUhrzeit"))
            value = db::toDateTime(r.value(q(c.column))).time().toString(q("HH:mm:ss"));
        EXPECT_EQ(value, c.value) << c.column;
    }
    EXPECT_EQ(db::toDateTime(r.value(q("ShopDatum"))).date(), QDate(2024, 5, 10));
    // A JSON null is no article number, and a line of quantity 0 is kept as the shop sent it.
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(q("ShopArtikelnummer")).toString(), q(""));
    EXPECT_EQ(r.value(q("ShopAnzahl")).toDouble(), 0.0);

    // Every request says JSON; all but the token carry the shop's own token.
    const auto requests = server.requests();
    // One token request, one search, one single-order fetch and six further requests.
    ASSERT_EQ(requests.size(), 1u + 1 + 1 + 6);
    EXPECT_EQ(requests.front().path, "/api/oauth/token");
    for (const auto& req : requests) {
        EXPECT_EQ(req.contentType, "application/json") << req.path;
        if (req.path != "/api/oauth/token") {
            EXPECT_EQ(req.authorization, "Bearer " + server.issuedTokens().front()) << req.path;
        }
    }
    // With no watermark stored, the search starts at 1899-12-30 and sorts by createdAt ascending.
    EXPECT_NE(requests.at(1).body.find(R"("sort":[{"field":"createdAt","order":"ASC"}],"filter":[{"type":"range",)"
                                       R"("field":"createdAt","parameters":{"gte":"1899-12-30"}}])"),
              std::string::npos)
        << requests.at(1).body;
    // Each listed order is fetched again by id, together with its line items.
    EXPECT_EQ(requests.at(2).body, R"({"filter":[{"type":"equals","field":"id","value":")" + hexId(1)
                                       + R"("}],"associations":{"lineItems":{}}})");

    // The import saves response files under shopware6 in the program folder, plus one so_<id>.json
    // per order.
    for (const char* file : {"orders.json", "billing-address.json", "billingcountry.json", "addresses.json",
                             "country.json", "currency.json", "orderCustomer.json"})
        EXPECT_TRUE(QFile::exists(h.home() + q("shopware6/") + q(file))) << file;
    EXPECT_TRUE(QFile::exists(h.home() + q("shopware6/so_") + q(hexId(1).c_str()) + q(".json")));

    const QString log = logText();
    EXPECT_TRUE(log.contains(q("Hole Shopware6-Token Shopware6/Laden")));
    // The expiry text depends on the fake server and the harness clock, not on the real time.
    EXPECT_TRUE(log.contains(q("TOKEN erhalten gültig bis: 10.12.2026 10:10:17")));
    EXPECT_TRUE(log.contains(q("Starte Import Shopware6/Laden")));
    EXPECT_TRUE(log.contains(q("Hole Order ") + q(hexId(1).c_str())));
    // Neither the secret nor the token goes into the log.
    EXPECT_FALSE(log.contains(q(kSecret)));
    EXPECT_FALSE(log.contains(QString::fromStdString(server.issuedTokens().front())));
}

// A voucher or credit line has no product number; the order is written whole all the same.
TEST_F(Shopware6Test, LinesWithoutAProductAreWrittenWithTheirOrder)
{
    // Three kinds of non-product line: a promotion payload without productNumber, an empty array,
    // and no payload member at all.
    const char* const payloads[] = {
        R"("payload":{"code":"SOMMER10","discountType":"percentage","promotionId":"a1"},)",
        R"("payload":[],)",
        "",
    };
    const QString shop = q("Gutschein");
    Shopware6Server& server = addShop(shop);
    int n = 0;
    for (const char* payload : payloads) {
        // Negative taxes: a price of -10 plus a tax of -1.9 gives the -11.9 expected below.
        Sw6Order o{.n = ++n, .calculatedTaxes = R"([{"tax":-1.9,"taxRate":19,"price":-10}])"};
        // The empty entry drops the payload member; "type":"credit" fills its place so the JSON
        // stays well formed.
        o.secondPayload = *payload ? payload : R"("type":"credit",)";
        server.addOrder(o.build());
    }
    importer.import();

    n = 0;
    for (const char* payload : payloads) {
        QSqlQuery r = erp().exec(q("SELECT ShopArtikelnummer, ShopEinzelpreis FROM AuftragImport WHERE ShopItemID=?"),
                                 {QString::fromStdString(Sw6Order::lineId(++n, 2))});
        ASSERT_TRUE(r.next()) << payload << logText().toStdString();
        EXPECT_EQ(r.value(0).toString(), QString()) << payload;
        EXPECT_DOUBLE_EQ(r.value(1).toDouble(), -11.9) << payload;
    }
    // Three orders of two lines each give six rows.
    EXPECT_EQ(column(shop, "ShopItemID").size(), 6);
    // All orders date from 10 May, and the watermark becomes the day before.
    EXPECT_EQ(watermark(shop), QDate(2024, 5, 9));
}

TEST_F(Shopware6Test, DateAndTimeOfDayAreUtc)
{
    // The offset is applied to get UTC, e.g. 00:30 at +02:00 becomes 22:30 on the day before; a
    // time without an offset is taken as UTC.
    const struct {
        const char* sent;
        QDate date;
        const char* time;
    } cases[] = {
        {"2024-03-31T23:30:00+02:00", QDate(2024, 3, 31), "21:30:00"},
        {"2024-04-01T00:30:00+02:00", QDate(2024, 3, 31), "22:30:00"},
        {"2024-04-01T00:30:00.000+00:00", QDate(2024, 4, 1), "00:30:00"},
        {"2024-04-01T00:30:00", QDate(2024, 4, 1), "00:30:00"},
        {"2024-01-05T22:10:00-05:00", QDate(2024, 1, 6), "03:10:00"},
    };
    const QString shop = q("Zeiten");
    Shopware6Server& server = addShop(shop);
    int n = 0;
    for (const auto& c : cases)
        server.addOrder(Sw6Order{.n = ++n, .orderDateTime = c.sent, .lines = 1}.build());
    importer.import();
    n = 0;
    for (const auto& c : cases) {
        QSqlQuery r = erp().exec(q("SELECT ShopDatum, ShopUhrzeit FROM AuftragImport WHERE OrderID=?"),
                                 {QString::fromStdString(hexId(++n))});
        ASSERT_TRUE(r.next()) << c.sent;
        EXPECT_EQ(db::toDateTime(r.value(0)).date(), c.date) << c.sent;
        EXPECT_EQ(db::toDateTime(r.value(1)).time().toString(q("HH:mm:ss")), q(c.time)) << c.sent;
    }
}

// Three orders of 8, 10 and 12 May; the middle one meets trouble.
TEST_F(Shopware6Test, WatermarkMovesOnlyPastOrdersWrittenWhole)
{
    using Trouble = std::function<void(Shopware6Server&, Sw6Order&)>;
    // Each case gets its own shop and server; mark is the watermark expected after the first
    // import.
    const struct {
        const char* name;
        Trouble trouble;
        QDate mark;
        QStringList written; // order numbers n
        bool againNext;      // the troubled order comes in with the next import
        const char* logged = nullptr; // the reason the log gives
    } cases[] = {
        {"all well", [](Shopware6Server&, Sw6Order&) {}, QDate(2024, 5, 11), {q("1"), q("2"), q("3")}, false},
        {"single order fails", [](Shopware6Server& s, Sw6Order& o) { s.failSingleOrder(o.id()); }, QDate(2024, 5, 7),
         {q("1"), q("3")}, true},
        {"rate limited for good", [](Shopware6Server& s, Sw6Order& o) { s.failSingleOrder(o.id(), 429); },
         QDate(2024, 5, 7), {q("1"), q("3")}, true},
        {"missing country", [](Shopware6Server&, Sw6Order& o) { o.billingCountry = "null"; }, QDate(2024, 5, 7),
         {q("1"), q("3")}, false, "Wert nicht gefunden: countryId"},
        {"no line items", [](Shopware6Server&, Sw6Order& o) { o.lines = 0; }, QDate(2024, 5, 7), {q("1"), q("3")}, false},
        {"no taxes on the second line", [](Shopware6Server&, Sw6Order& o) { o.calculatedTaxes = "[]"; },
         QDate(2024, 5, 7), {q("1"), q("3")}, false},
        {"deleted after listing", [](Shopware6Server& s, Sw6Order& o) { s.deleteOrderLater(o.id()); },
         QDate(2024, 5, 11), {q("1"), q("3")}, false},
    };
    int k = 0;
    for (const auto& c : cases) {
        const QString shop = q("Fall ") + QString::number(++k);
        Shopware6Server& server = addShop(shop);
        // Built after the trouble is applied, so that the lambdas can change its fields before
        // build runs.
        Sw6Order troubled{.n = 2, .orderDateTime = "2024-05-10T09:00:00Z"};
        c.trouble(server, troubled);
        server.addOrder(Sw6Order{.n = 1, .orderDateTime = "2024-05-08T09:00:00Z"}.build());
        server.addOrder(troubled.build());
        server.addOrder(Sw6Order{.n = 3, .orderDateTime = "2024-05-12T09:00:00Z"}.build());
        importer.import();
        EXPECT_EQ(watermark(shop), c.mark) << c.name;
        QStringList written;
        // Order ids are hex, so parsing them as base 16 gives back n.
        for (const QString& id : orderIds(shop))
            written.append(QString::number(id.toLongLong(nullptr, 16)));
        EXPECT_EQ(written, c.written) << c.name;
        // Nothing half-written: each order has both its rows or none.
        EXPECT_EQ(column(shop, "ShopItemID").size(), 2 * written.size()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(logText().contains(q(c.logged))) << c.name;
        }
        if (c.againNext) {
            // After the failures are cleared, a second import must write the order that was
            // missing.
            server.clearFailures();
            importer.import();
            EXPECT_EQ(orderIds(shop).size(), 3) << c.name;
            // The day before the order now written; the later one is known and skipped.
            EXPECT_EQ(watermark(shop), QDate(2024, 5, 9)) << c.name;
        }
    }
}

TEST_F(Shopware6Test, WatermarkOnlyMovesForward)
{
    const struct {
        QDate stored;
        const char* order;
        QDate mark;
    } cases[] = {
        {QDate(2024, 5, 1), "2024-05-10T10:00:00Z", QDate(2024, 5, 9)},
        {QDate(2024, 5, 9), "2024-05-09T10:00:00Z", QDate(2024, 5, 9)},
    };
    int k = 0;
    for (const auto& c : cases) {
        const QString shop = q("Marke ") + QString::number(++k);
        Shopware6Server& server = addShop(shop);
        // Sets the watermark before the import, so the search must start at the stored day.
        setWatermark(shop, c.stored);
        server.addOrder(Sw6Order{.n = 1, .orderDateTime = c.order}.build());
        importer.import();
        EXPECT_EQ(watermark(shop), c.mark) << c.order;
        // The search request (the second request) must use the stored day as its lower bound.
        EXPECT_NE(server.requests().at(1).body.find("\"gte\":\"" + c.stored.toString(q("yyyy-MM-dd")).toStdString()),
                  std::string::npos);
    }
}

TEST_F(Shopware6Test, AllPagesOfTheSearchAreRead)
{
    const struct {
        int maxPage;
        bool total;
    } cases[] = {{500, true}, {40, true}, {500, false}, {40, false}};
    int k = 0;
    for (const auto& c : cases) {
        const QString shop = q("Seiten ") + QString::number(++k);
        Shopware6Server& server = addShop(shop);
        server.setMaxPageSize(c.maxPage);
        server.countTotal(c.total);
        for (int n = 1; n <= 130; ++n)
            server.addOrder(Sw6Order{.n = n, .orderDateTime = "2024-05-10T09:00:00Z", .lines = 1}.build());
        importer.import();
        EXPECT_EQ(orderIds(shop).size(), 130) << c.maxPage << " " << c.total;
        // Read again: nothing doubles, no order is fetched a second time.
        const std::size_t before = server.requests().size();
        importer.import();
        EXPECT_EQ(column(shop, "ShopItemID").size(), 130);
        // Single-order fetches filter with "equals", so none may appear in the second import's
        // requests.
        for (std::size_t i = before; i < server.requests().size(); ++i)
            EXPECT_EQ(server.requests().at(i).body.find("equals"), std::string::npos);
    }
}

TEST_F(Shopware6Test, TokenIsKeptWhileValidAndRenewed)
{
    const QString shop = q("Token");
    Shopware6Server& server = addShop(shop);
    server.addOrder(Sw6Order{1}.build());
    // Two imports in a row must share one token.
    importer.import();
    importer.import();
    EXPECT_EQ(server.tokenRequests(), 1);

    // The test expects 601 seconds on the harness clock to outlast the cached token.
    h.clock.advanceSecs(601);
    importer.import();
    EXPECT_EQ(server.tokenRequests(), 2);

    // A token the shop no longer takes is renewed once and the request goes through.
    server.revokeTokens();
    server.addOrder(Sw6Order{2}.build());
    importer.import();
    EXPECT_EQ(server.tokenRequests(), 3);
    EXPECT_EQ(orderIds(shop).size(), 2);

    // Wrong credentials end the import before anything is read.
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ApiPassword='falsch' WHERE ShopBezeichnung=?"), {shop});
    selectShop(shop);
    // Drops the cached token so the wrong password is actually sent.
    tokens = {};
    // A rejected token request surfaces as http::HttpError from import.
    EXPECT_THROW(importer.import(), http::HttpError);
}

TEST_F(Shopware6Test, EachShopHasItsOwnToken)
{
    Shopware6Server& first = addShop(q("Erster"), "client-a", "secret-a");
    first.addOrder(Sw6Order{1}.build());
    importer.import();
    Shopware6Server& second = addShop(q("Zweiter"), "client-b", "secret-b");
    // Both shops carry an order with the same ids; the second shop must still get its own rows.
    second.addOrder(Sw6Order{1}.build());
    importer.import();

    ASSERT_EQ(first.issuedTokens().size(), 1u);
    ASSERT_EQ(second.issuedTokens().size(), 1u);
    // Each request to the second server must use the token it issued, never the first shop's.
    for (const auto& r : second.requests()) {
        if (r.path != "/api/oauth/token") {
            EXPECT_EQ(r.authorization, "Bearer " + second.issuedTokens().front());
        }
    }
    EXPECT_EQ(orderIds(q("Zweiter")).size(), 1);
}

TEST_F(Shopware6Test, TooManyRequestsWaitsAndTriesAgain)
{
    // limited is the number of 429 answers before success, and retryAfter the value the fake
    // server sends with them; line is the log text expected once per answer.
    const struct {
        int limited;
        int retryAfter;
        const char* line;
    } cases[] = {
        {1, 1, "Shop meldet zu viele Anfragen, neuer Versuch in 1 s"},
        {webapi::kRateLimitRetries, -1, "Shop meldet zu viele Anfragen, neuer Versuch in 1 s"},
        {2, 0, "Shop meldet zu viele Anfragen, neuer Versuch in 0 s"},
    };
    int k = 0;
    for (const auto& c : cases) {
        const QString shop = q("Andrang ") + QString::number(++k);
        Shopware6Server& server = addShop(shop);
        server.addOrder(Sw6Order{1}.build());
        server.rateLimit(c.limited, c.retryAfter);
        // The log keeps growing across cases, so only lines added by this import are counted.
        const qsizetype before = h.logLines().filter(q(c.line)).size();
        importer.import();
        EXPECT_EQ(orderIds(shop).size(), 1) << c.limited;
        EXPECT_EQ(h.logLines().filter(q(c.line)).size() - before, c.limited) << c.limited;
    }
}

// Uses a Harness instead of the Headless fixture, so that the exchange window can be built.
TEST(Shopware6Dispatch, ImportThroughTheDispatcher)
{
    Harness h;
    h.start();
    Shopware6Server server(kClient, kSecret);
    server.addCountry(kGermany, R"({"name":"Deutschland","iso":"DE"})");
    server.addCountry(kAustria, R"({"name":"Österreich","iso":"AT"})");
    server.addCurrency(kEuro, R"({"isoCode":"EUR"})");
    server.addOrder(Sw6Order{1}.build());
    // AutomatischerImport = 1 marks the shop for the automatic import that the button click runs.
    h.dm().ADOConnection1.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                                 "ApiUserName, ApiPassword, AutomatischerImport) VALUES ('Sechs', 'Shopware6', ?, ?, ?, 1)"),
                               {server.baseUrl(), q(kClient), q(kSecret)});
    TDatenaustauschOnlineShops window(h.program.ctx, h.program.log, h.dm(), *h.program.GF, *h.program.Windows,
                                      h.form().schedule());
    window.show();
    window.automatik.btnAutoImportClick();
    // Order 1 has two lines, so two rows show that the import ran through the window.
    EXPECT_EQ(h.dm().ADOConnection1.scalar(q("SELECT COUNT(*) FROM AuftragImport WHERE ShopBezeichnung='Sechs'")).toInt(), 2);
}

} // namespace
