/*
 * Tests the Shopware 5 order import. One fake server per shop row serves an order list and order
 * answers built by Order. ShopwareImport reads from the shop's resume number ShopAbOrderNummer,
 * stores AuftragImport rows through OrderRows, refreshes statuses and sends status and
 * parcel-number PUTs. A fixture template runs this on the headless program or, for the dispatcher
 * test, on the whole one. The tests check rows, resume number, recorded requests and log, also
 * under failing answers, a foreign ERP lock and faulty connections.
 */
#include "support/Harness.h"
#include "support/OrderRowsOf.h"

#include "core/GF.h"
#include "ui/exchange/ExchangeWindow.h"
#include "exchange/shops/shopware5/ShopwareImport.h"
#include "fakes/LatencyProxy.h"
#include "fakes/ErpLockHolder.h"
#include "fakes/ShopwareServer.h"
#include "fakes/TestCa.h"
#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// Readable texts in the failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Credentials the fake servers demand and the shop rows carry; tests check the password reaches
// neither the log nor a file name.
const char* const kUser = "api-user";
const char* const kPassword = "geheim-7781";

// One order of the fake shop: positions id*10+1, id*10+2 ...
struct Order {
    int id;
    std::string status = "0";
    std::string shopId = "1";
    std::string quantity = "1";
    std::string comment = {};
    int positions = 1;
    std::string idText = {}; // the id as the answer writes it; the number when empty

    // The order number is id+20000 (order 1000 gives "21000"). The partner id is longer than the
    // column keeps, currency is null and shipping is a string, so the import meets these forms
    // too.
    std::string json() const
    {
        const std::string n = std::to_string(id);
        std::string details;
        for (int i = 1; i <= positions; ++i) {
            // quantity is pasted unquoted, so "2.5" arrives as a JSON number.
            details += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(id * 10 + i) + R"(,"orderId":)" + n
                + R"(,"number":")" + std::to_string(id + 20000) + R"(","articleNumber":"ABC-)" + std::to_string(i)
                + R"(","articleName":"Becher","quantity":)" + quantity + R"(,"price":12.50,"taxRate":19})";
        }
        // With idText set the id goes out as a JSON string, which lets a test send an id that is
        // not digits.
        return R"({"id":)" + (idText.empty() ? n : "\"" + idText + "\"") + R"(,"number":")" + std::to_string(id + 20000)
            + R"(","shopId":)" + shopId + R"(,"partnerId":"partner-0123456789-0123456789-xyz","transactionId":"T-)" + n
            + R"(","internalComment":")" + comment
            + R"(","orderTime":"2026-12-09T14:35:07+0100","currency":null,"invoiceAmount":25.5,"invoiceShipping":"4.90",)"
            + R"("orderStatus":{"id":)" + status + R"(,"name":"open","description":"Offen"},)"
            + R"("payment":{"id":5,"description":"Rechnung"},"paymentStatus":{"id":17,"description":"Komplett offen"},)"
            + R"("billing":{"customerId":7,"lastName":"Muster","firstName":"Erika","company":null,"zipCode":"12345",)"
            + R"("city":"Berlin","street":"Hauptstr. 1","phone":"030 1","country":{"iso":"DE"}},)"
            + R"("shipping":{"lastName":"Muster","firstName":"Erika","company":"","zipCode":"12345","city":"Berlin",)"
            + R"("street":"Hauptstr. 1","country":{"iso":"DE"}},"customer":{"email":"blacklisted-erika@example.org"},)"
            + R"("dispatch":{"name":"DHL Paket"},"attribute":{"amazonlatestshipdate":"2026-12-12T09:30:00Z"},)"
            + R"("details":[)" + details + "]}";
    }
};

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// The embedded ERP after a start; every test adds its shops, each with its own fake peer.
// The importer runs without windows; the dispatcher's test has the whole program.
template <class Env>
class Shopware5Base : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    // Each shop gets its own fake server, Shop_ID 1 and resume number 1000. A ShopZB mapping for
    // the payment '5|Rechnung' that every Order carries fills ShopZahlungArt and OrderVelmoZB. The
    // new shop is then selected.
    ShopwareServer& addShop(const QString& name, ShopwareServer::Challenge challenge = ShopwareServer::Challenge::Digest,
                            const TestCa* ca = nullptr)
    {
        // Held through unique_ptr, so references returned earlier stay valid while later calls
        // grow the vector.
        servers.push_back(std::make_unique<ShopwareServer>(kUser, kPassword, challenge, ca ? ca->certFile : QString(),
                                                           ca ? ca->keyFile : QString()));
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, ApiUserName, "
                     "ApiPassword, Shop_ID, ShopAbOrderNummer) VALUES (?, 'Shopware', ?, ?, ?, 1, 1000)"),
                   {name, servers.back()->baseUrl(), q(kUser), q(kPassword)});
        erp().exec(q("INSERT INTO ShopZB (ShopBezeichnung, ShopZahlungArt, VelmoZB, MitTransaktionsId) "
                     "VALUES (?, '5|Rechnung', 7, 0)"),
                   {name});
        selectShop(name);
        return *servers.back();
    }

    void selectShop(const QString& name)
    {
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), name));
        shops.refreshSettingsAndPaths();
        shops.keepPaymentMethods();
    }

    qint64 resume(const QString& shop)
    {
        // The last order the import counts as done. A later import begins at this number again, as
        // the dispatcher test's second run shows.
        return erp().scalar(q("SELECT ShopAbOrderNummer FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung=?"),
                            {shop}).toLongLong();
    }

    QStringList column(const QString& shop, const char* field) { return orderColumn(erp(), shop, field); }

    // The log from the last "Starte Import" on, without the time.
    QStringList importLog() { return h.logFrom(q("Starte Import ")); }

    // The PUTs the peer accepted: "<order> <body without CR LF>".
    static QStringList puts(const ShopwareServer& server)
    {
        // Each entry reads '<order id> <body>'. The id is the last path element, and chopped(2)
        // drops the CRLF every PUT body ends with.
        QStringList out;
        for (const auto& r : server.authorizedRequests()) {
            if (r.method == "PUT")
                out.append(QString::fromStdString(r.path).section(QLatin1Char('/'), -1) + QLatin1Char(' ')
                           + QString::fromStdString(r.body).chopped(2));
        }
        return out;
    }

    // Declared first, since every other member takes the program's context, log or data module.
    Env h;
    std::vector<std::unique_ptr<ShopwareServer>> servers;
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
    std::vector<Seite> pages;
    // Built from the program folder, where TestCa puts the CA the TLS fakes are signed with.
    http::Options options = http::Options::forProgramFolder(h.home());
    // The page callback only records which pages the importer asks for.
    ShopwareImport importer{h.program.ctx, h.program.log, shops, orders, [this](Seite s) { pages.push_back(s); }, options};
};

using Shopware5Test = Shopware5Base<Headless>;
using Shopware5DispatchTest = Shopware5Base<Harness>;

TEST_F(Shopware5Test, ResumeNumberStopsBeforeTheFirstOrderThatDidNotGoThrough)
{
    // A first import of 1000 sets resume 1000, then the second adds 1001 and 1002 with one fault.
    // A failed order holds the resume number just before it, even when later orders are stored
    // (503 on 1001 gives 1000 with 1002's row present). A 404 counts as gone and does not hold it
    // (1001 deleted gives 1002). No JSON, no data, a non-digit id or a position without id fail
    // like an error.
    const struct {
        const char* name;
        std::function<void(ShopwareServer&)> trouble;
        qint64 resume;
        const char* notFound;
        QStringList items;
    } cases[] = {
        {"all go through", [](ShopwareServer&) {}, 1002, nullptr, {q("10001"), q("10011"), q("10021")}},
        {"1002 fails", [](ShopwareServer& s) { s.failOrder(1002); }, 1001, "1002 - not found", {q("10001"), q("10011")}},
        {"1001 fails, 1002 goes through", [](ShopwareServer& s) { s.failOrder(1001, 503); }, 1000, "1001 - not found",
         {q("10001"), q("10021")}},
        {"1001 deleted in the shop, 1002 goes through", [](ShopwareServer& s) { s.failOrder(1001, 404); }, 1002,
         "1001 - not found", {q("10001"), q("10021")}},
        {"1002 deleted in the shop", [](ShopwareServer& s) { s.failOrder(1002, 404); }, 1002, "1002 - not found",
         {q("10001"), q("10011")}},
        {"1001 refused (403)", [](ShopwareServer& s) { s.failOrder(1001, 403); }, 1000, "1001 - not found",
         {q("10001"), q("10021")}},
        {"1002 answers no JSON", [](ShopwareServer& s) { s.failOrder(1002, 200, "<html>Wartung</html>"); }, 1001,
         "1002 - not found", {q("10001"), q("10011")}},
        {"1002 answers without data", [](ShopwareServer& s) { s.failOrder(1002, 200, "{\"success\":true}"); }, 1001,
         "1002 - not found", {q("10001"), q("10011")}},
        {"an id that is not digits", [](ShopwareServer& s) { s.addOrder(1002, Order{.id = 1002, .idText = "../1002"}.json()); },
         1001, "../1002 - not found", {q("10001"), q("10011")}},
        {"a position without id", [](ShopwareServer& s) {
             std::string json = Order{1002}.json();
             json.replace(json.find("\"id\":10021"), 10, "\"id\":null");
             s.addOrder(1002, json);
         },
         1001, "1002 - not found", {q("10001"), q("10011")}},
    };
    // A fresh shop name per case gives each case its own server and resume number.
    int n = 0;
    for (const auto& c : cases) {
        const QString shop = q("Fall ") + QString::number(++n);
        ShopwareServer& server = addShop(shop);
        server.addOrder(1000, Order{1000}.json());
        importer.importShopwareApi();
        // The first pass must end at 1000 for the second pass's numbers to be meaningful.
        ASSERT_EQ(resume(shop), 1000) << c.name;

        server.addOrder(1001, Order{1001}.json());
        server.addOrder(1002, Order{1002}.json());
        c.trouble(server);
        importer.importShopwareApi();
        EXPECT_EQ(resume(shop), c.resume) << c.name;
        EXPECT_EQ(column(shop, "ShopItemID"), c.items) << c.name;
        const QStringList log = importLog();
        // Exactly one not-found line naming the failing order, and one AbOrderNo line with the new
        // resume number.
        EXPECT_EQ(log.filter(q(" - not found")), c.notFound ? QStringList{q(c.notFound)} : QStringList()) << c.name;
        EXPECT_EQ(log.filter(q("AbOrderNo")), QStringList{q("AbOrderNo gesetzt auf: ") + QString::number(c.resume)})
            << c.name;
    }
    // The id that is not digits named no file.
    EXPECT_FALSE(QFile::exists(h.home() + q("1002.json")));
}

TEST_F(Shopware5Test, AnOrderOfAnotherShopIdAddsNoRowAndNoLine)
{
    ShopwareServer& server = addShop(q("Laden"));
    // Shop id 2 differs from the row's Shop_ID 1, so the order is fetched but skipped without a
    // row or log line.
    server.addOrder(1000, Order{.id = 1000, .shopId = "2"}.json());
    importer.importShopwareApi();

    EXPECT_TRUE(column(q("Laden"), "ShopItemID").isEmpty());
    const QStringList log = importLog();
    // The lines before the closing line are the start, the fetch and the resume number, nothing
    // about the skipped order.
    const qsizetype end = log.indexOf(q("Abgeschlossen Import Shopware/Laden"));
    EXPECT_EQ(log.mid(0, end), (QStringList{q("Starte Import Shopware/Laden"), q("hole order-nr 1000"),
                                            q("AbOrderNo gesetzt auf: 1000")}));
}

TEST_F(Shopware5Test, OrderAnswerBecomesRowsWithEveryColumn)
{
    ShopwareServer& server = addShop(q("Laden"));
    // A fractional quantity and two positions: ShopAnzahl keeps 2.5 and two rows come out.
    server.addOrder(1000, Order{.id = 1000, .quantity = "2.5", .positions = 2}.json());
    importer.importShopwareApi();

    QSqlQuery r = erp().exec(q("SELECT * FROM AuftragImport ORDER BY ShopItemID"));
    ASSERT_TRUE(r.next());
    const auto text = [&](const char* f) { return r.value(q(f)).toString(); };
    EXPECT_EQ(text("ShopItemID"), q("10001"));
    EXPECT_EQ(text("OrderID"), q("1000"));
    EXPECT_EQ(text("ShopOrderNummer"), q("21000"));
    EXPECT_EQ(text("ShopArtikelnummer"), q("ABC-1"));
    EXPECT_EQ(text("ShopArtikelbeschreibung"), q("Becher"));
    EXPECT_EQ(r.value(q("ShopAnzahl")).toDouble(), 2.5);
    EXPECT_EQ(r.value(q("ShopEinzelpreis")).toDouble(), 12.5);
    EXPECT_EQ(r.value(q("ShopMWSTSatz")).toDouble(), 19.0);
    EXPECT_EQ(r.value(q("ShopAuftragsSumme")).toDouble(), 25.5);
    EXPECT_EQ(r.value(q("ShopGesamtVersandkosten")).toDouble(), 4.9);
    // Stored cut to 25 characters.
    EXPECT_EQ(text("ShopPartnerID"), q("partner-0123456789-012345"));
    EXPECT_EQ(text("TransaktionscodeZahlung"), q("T-1000"));
    // The order time splits into ShopDatum at midnight and the time of day in ShopUhrzeit.
    EXPECT_EQ(db::toDateTime(r.value(q("ShopDatum"))), QDateTime(QDate(2026, 12, 9), QTime(0, 0)));
    EXPECT_EQ(db::toDateTime(r.value(q("ShopUhrzeit"))).time(), QTime(14, 35, 7));
    EXPECT_EQ(text("ShopWaehrung"), QString()); // a JSON null, never "null"
    EXPECT_EQ(text("ShopFirma"), QString());
    EXPECT_EQ(text("ShopCustomerID"), q("7"));
    EXPECT_EQ(text("ShopLaenderkuerzel"), q("DE"));
    EXPECT_EQ(text("ShopLieferOrt"), q("Berlin"));
    EXPECT_EQ(text("ShopZahlungArt"), q("5|Rechnung"));
    EXPECT_EQ(r.value(q("OrderVelmoZB")).toInt(), 7);
    EXPECT_EQ(text("ShopZahlungStatus"), q("17|Komplett offen"));
    EXPECT_EQ(text("ShopEmail"), q("erika@example.org"));
    EXPECT_EQ(text("ShopVersandart"), q("DHL Paket"));
    // The UTC ship date is stored as local time.
    EXPECT_EQ(db::toDateTime(r.value(q("AmazonLatestShipdate"))),
              QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::UTC).toLocalTime());
    // Built from the billing data as name, street and postcode with city, each line ending in
    // CRLF.
    EXPECT_EQ(text("Kundenanschrift"), q("Erika Muster\r\nHauptstr. 1\r\n12345 Berlin\r\n"));
    EXPECT_EQ(text("Lieferanschrift"), text("Kundenanschrift"));
    // The refresh after the order pass stores the status name.
    EXPECT_EQ(text("ShopOrderStatus"), q("0|open"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(text("ShopItemID"), q("10002"));
    EXPECT_EQ(text("ShopArtikelnummer"), q("ABC-2"));
    EXPECT_FALSE(r.next());
}

TEST_F(Shopware5Test, MarketplaceCommentsSetTheMarketplaceColumns)
{
    addShop(q("Laden"));
    // importShopwareApiOrder is called directly below with one answer each, so the rows are opened
    // here first.
    orders.openForShop();
    // The comments hold JSON "\n" escapes. A bare 'Marketplace Bestellnummer' without a processing
    // header changes nothing. In the third case the trimmed number fills AmazonOrderID and
    // replaces the transaction code. In the fourth, the user name ends at ':', ExtendedOrderID
    // follows a tab, and the last Bestellnummer, 12-35, wins.
    const struct {
        const char* comment;
        const char* amazon;
        const char* ebayUser;
        const char* extended;
        const char* transaction;
    } cases[] = {
        {"", "", "", "", "T-"},
        {"Marketplace Bestellnummer: 5", "", "", "", "T-"},
        {"magnalister-Verarbeitung (Amazon)\\nMarketplace Bestellnummer: 302-111 \\nFoo: bar", "302-111", "", "", "302-111"},
        {"magnalister-Verarbeitung (eBay)\\neBay User Name: hans:x\\nMarketplace Bestellnummer: 12-34\\n"
         "ExtendedOrderID:\\t99-1\\r\\nMarketplace Bestellnummer: 12-35",
         "", "hans", "99-1", "12-35"},
    };
    int id = 3000;
    for (const auto& c : cases) {
        importer.importShopwareApiOrder(q(("{\"data\":" + Order{.id = ++id, .comment = c.comment}.json() + "}").c_str()));
        QSqlQuery r = erp().exec(q("SELECT AmazonOrderID, EbayNutzername, EbayExtendedOrderID, TransaktionscodeZahlung "
                                   "FROM AuftragImport WHERE OrderID=?"),
                                 {QString::number(id)});
        ASSERT_TRUE(r.next()) << c.comment;
        // 'T-' stands for the default transaction code, T- followed by the order id.
        const QString t = q(c.transaction) == q("T-") ? q("T-") + QString::number(id) : q(c.transaction);
        EXPECT_EQ(r.value(0).toString(), q(c.amazon)) << c.comment;
        EXPECT_EQ(r.value(1).toString(), q(c.ebayUser)) << c.comment;
        EXPECT_EQ(r.value(2).toString(), q(c.extended)) << c.comment;
        EXPECT_EQ(r.value(3).toString(), t) << c.comment;
    }
}

TEST_F(Shopware5Test, WriteBackSendsStatusesAndTheFirstParcelNumber)
{
    ShopwareServer& server = addShop(q("Laden"));
    server.addOrder(1000, Order{1000}.json());
    // Shop statuses 7 and 10: the status-1 pass skips both, while 1002's 10 is still reached by
    // the status-5 pass.
    server.addOrder(1001, Order{.id = 1001, .status = "7"}.json());
    server.addOrder(1002, Order{.id = 1002, .status = "10"}.json());
    server.addOrder(1003, Order{1003}.json());
    server.addOrder(1004, Order{1004}.json());
    // 1003 answers 404 to PUTs; its status-1 request still goes out and is logged.
    server.failPut(1003, 404);
    importer.importShopwareApi();
    // Without ERP references nothing is due, so the first import sends no PUT.
    ASSERT_TRUE(puts(server).isEmpty());

    // Every order gets an ERP order reference. 1000 to 1002 also get a delivery note and a parcel
    // field with separators, blanks and a second line.
    erp().exec(q("UPDATE AuftragImport SET ReferenzAuftrag = 'A' || OrderID"));
    erp().exec(q("UPDATE AuftragImport SET ReferenzLieferschein = 'L' || OrderID, "
                 "Paketnummer = ' 00,340,434 ' || char(13, 10) || '999' WHERE OrderID IN ('1000', '1001', '1002')"));
    importer.importShopwareApi();

    // Only the first line counts and only its digits go out, so ' 00,340,434 ' becomes "00340434",
    // sent with status 7.
    const QString tracking = q("{\"trackingCode\":\"00340434\",\"orderStatusId\":\"7\"}");
    // All status-1 requests come first, then status 5, then parcel numbers; 1001 with status 7
    // gets nothing.
    EXPECT_EQ(puts(server), (QStringList{q("1000 {\"orderStatusId\":\"1\"}"), q("1003 {\"orderStatusId\":\"1\"}"),
                                         q("1004 {\"orderStatusId\":\"1\"}"),
                                         q("1000 {\"orderStatusId\":\"5\"}"), q("1002 {\"orderStatusId\":\"5\"}"),
                                         q("1000 ") + tracking, q("1002 ") + tracking}));
    for (const auto& r : server.requests()) {
        if (r.method == "PUT") {
            // Bodies go without a Content-Type header and end in CRLF.
            EXPECT_FALSE(r.hasHeader("Content-Type"));
            EXPECT_EQ(r.body.substr(r.body.size() - 2), "\r\n");
        }
    }
    const QStringList log = importLog();
    EXPECT_EQ(log.filter(q("1003 - ")), QStringList{q("1003 - HTTP/1.1 404 Not Found")});
    EXPECT_TRUE(log.contains(q("Sende OrderStatus 1 {\"orderStatusId\":\"1\"}")));
    EXPECT_TRUE(log.contains(q("Sende Paketnummer ") + tracking));
    // Only the two rows whose parcel number went out carry a sending time.
    EXPECT_EQ(column(q("Laden"), "ShipmentSended").filter(q("2026-12-10")).size(), 2);

    // Sent once: the next import sends no parcel number again.
    importer.importShopwareApi();
    EXPECT_EQ(puts(server).filter(q("trackingCode")).size(), 2);
}

TEST_F(Shopware5Test, RefusedWriteBacksEndTheImportWithOneSummaryLine)
{
    ShopwareServer& server = addShop(q("Laden"));
    for (int id : {1000, 1001, 1002})
        server.addOrder(id, Order{id}.json());
    importer.importShopwareApi();
    EXPECT_TRUE(importLog().filter(q("abgelehnt")).isEmpty());

    erp().exec(q("UPDATE AuftragImport SET ReferenzAuftrag = 'A' || OrderID"));
    erp().exec(q("UPDATE AuftragImport SET ReferenzLieferschein = 'L' || OrderID, Paketnummer = '0034' "
                 "WHERE OrderID IN ('1000', '1002')"));
    // 1001 refuses with 500 and 1002 with 404.
    server.failPut(1001, 500);
    server.failPut(1002, 404);
    importer.importShopwareApi();

    // Refused: the status of 1001 and 1002, "ready" and the parcel number of 1002.
    const QStringList log = importLog();
    EXPECT_EQ(log.filter(q("abgelehnt")),
              QStringList{q("ShopwareImport / Vom Shop abgelehnte Status- und Paketnummernmeldungen: 4 (Shopware/Laden)")});
    EXPECT_EQ(log.last(), log.filter(q("abgelehnt")).value(0));
    // Each of 1002's three refusals logs its own 404 line.
    EXPECT_EQ(log.filter(q("1002 - HTTP/1.1 404")).size(), 3);
    // Each due row still got its own request.
    EXPECT_EQ(puts(server).size(), 7);
}

TEST_F(Shopware5Test, AnOrderIsWholeOrAbsentWhileAnotherClientHoldsTheErpLock)
{
    // The lock is taken while the shop answers for the second order, after the first one was
    // stored: a short one is waited for, a long one outlasts the wait of the second order.
    const struct {
        const char* name;
        int holdMs;
        bool allAtOnce;
    } cases[] = {{"short lock", 1500, true}, {"lock longer than the wait", 12000, false}};
    int n = 0;
    for (const auto& c : cases) {
        const QString shop = q("Fall ") + QString::number(++n);
        erp().exec(q("DELETE FROM AuftragImport"));
        ShopwareServer& server = addShop(shop);
        for (int id = 1001; id <= 1006; ++id)
            server.addOrder(id, Order{.id = id, .positions = 3}.json());
        // A second client on the same database file; holdNow takes its lock for the given
        // milliseconds.
        ErpLockHolder other(erp().database().databaseName());
        // Runs as the fake is about to answer 1002, after 1001's rows were stored, so the lock
        // falls between two orders' writes.
        server.beforeOrder(1002, [&other, &c] { other.holdNow(c.holdMs); });
        importer.importShopwareApi();
        // Waits for the holder to finish before the checks read the database.
        other.join();
        ASSERT_TRUE(other.wasHeld()) << c.name;

        QStringList stored;
        for (QSqlQuery r = erp().exec(q("SELECT OrderID, COUNT(*) FROM AuftragImport GROUP BY OrderID ORDER BY OrderID"));
             r.next();) {
            // Three rows for every stored order: none is stored in part.
            EXPECT_EQ(r.value(1).toInt(), 3) << c.name << " order " << r.value(0).toString().toStdString();
            stored.append(r.value(0).toString());
        }
        const QStringList notFound = importLog().filter(q(" - not found"));
        // Each of the six orders is either stored or logged as not found.
        EXPECT_EQ(stored.size() + notFound.size(), 6) << c.name;
        if (c.allAtOnce) {
            EXPECT_TRUE(notFound.isEmpty()) << c.name << "\n" << h.logLines().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(resume(shop), 1006) << c.name;
            continue;
        }
        ASSERT_FALSE(notFound.isEmpty()) << c.name;
        const qint64 firstMissing = notFound.first().section(QLatin1Char(' '), 0, 0).toLongLong();
        EXPECT_FALSE(stored.contains(QString::number(firstMissing))) << c.name;
        // The resume number stops just before the first order not stored, so the rerun fetches it.
        EXPECT_EQ(resume(shop), firstMissing - 1) << c.name;

        // Read again from the resume number: the missing orders come whole, nothing twice.
        importer.importShopwareApi();
        // Six orders of three positions give 18 rows, none twice.
        EXPECT_EQ(column(shop, "ShopItemID").size(), 18) << c.name;
        EXPECT_EQ(column(shop, "ShopItemID").removeDuplicates(), 0) << c.name;
        EXPECT_EQ(resume(shop), 1006) << c.name;
    }
}

TEST_F(Shopware5Test, TrackingAnswerWithoutSuccessLeavesTheRowToBeSentAgain)
{
    ShopwareServer& server = addShop(q("Laden"));
    server.addOrder(1000, Order{1000}.json());
    // Every PUT is answered with success false.
    server.setPutAnswer("{\"success\":false,\"message\":\"Tracking code invalid\"}");
    importer.importShopwareApi();
    // With no ERP references, only the parcel-number PUT is due for this row.
    erp().exec(q("UPDATE AuftragImport SET Paketnummer = '123'"));
    importer.importShopwareApi();
    importer.importShopwareApi();

    // ShipmentSended stays empty, so each of the two imports sends the parcel number again.
    EXPECT_EQ(column(q("Laden"), "ShipmentSended"), QStringList{QString()});
    EXPECT_EQ(puts(server).size(), 2);
    EXPECT_TRUE(importLog().contains(q("Antwort der API {\"success\":false,\"message\":\"Tracking code invalid\"}")));
}

TEST_F(Shopware5Test, DigestBasicAndHttpsWithTheProgramsCa)
{
    // Its CA lands as "ca.pem" in the program folder, the CA file the program trusts.
    const TestCa ca(h.home());
    const struct {
        const char* name;
        ShopwareServer::Challenge challenge;
        bool tls;
    } cases[] = {
        {"Digest", ShopwareServer::Challenge::Digest, false},
        {"Basic", ShopwareServer::Challenge::Basic, false},
        {"HTTPS Digest", ShopwareServer::Challenge::Digest, true},
    };
    for (const auto& c : cases) {
        ShopwareServer& server = addShop(q(c.name), c.challenge, c.tls ? &ca : nullptr);
        server.addOrder(1000, Order{1000}.json());
        importer.importShopwareApi();
        EXPECT_EQ(column(q(c.name), "ShopItemID"), QStringList{q("10001")}) << c.name;
        const auto all = server.requests();
        ASSERT_FALSE(all.empty()) << c.name;
        // The first request goes without credentials; the scheme follows the server's challenge.
        EXPECT_FALSE(all.front().hasHeader("Authorization")) << c.name;
        EXPECT_EQ(server.authorizedRequests().size(), 3u) << c.name; // list, order, refresh
    }
    EXPECT_FALSE(h.logLines().join(QLatin1Char('\n')).contains(q(kPassword)));
    // No file name in the program's shopware folder may contain the password either.
    for (const QString& f : QDir(h.home() + q("shopware")).entryList(QDir::Files))
        EXPECT_FALSE(f.contains(q(kPassword)));
}

TEST_F(Shopware5Test, ARefusedListRequestEndsTheImport)
{
    ShopwareServer& server = addShop(q("Laden"), ShopwareServer::Challenge::Basic);
    // The row now holds a password the fake does not accept; selecting again loads it.
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ApiPassword = 'anderes'"));
    selectShop(q("Laden"));
    server.addOrder(1000, Order{1000}.json());

    // The refused list request throws http::HttpError. Resume number and log stay at their start.
    EXPECT_THROW(importer.importShopwareApi(), http::HttpError);
    EXPECT_EQ(resume(q("Laden")), 1000);
    EXPECT_EQ(importLog(), QStringList{q("Starte Import Shopware/Laden")});
    EXPECT_TRUE(server.authorizedRequests().empty());
    // The refused request did carry Basic credentials with the changed password.
    EXPECT_EQ(server.requests().back().header("Authorization"),
              "Basic " + QByteArray("api-user:anderes").toBase64().toStdString());
}

// Two imports of four orders, the second with the status and tracking write-back, over a
// connection that fails in the ways servers and links fail: they end with the rows and PUTs
// of a peer without faults. A stalling or trickling order fails alone, after its time limit,
// and the run goes on to its end.
TEST_F(Shopware5Test, ConnectionFaultsEndWithTheRowsOfAPeerWithoutThem)
{
    // The CA comes before the shops, so the TLS case's server certificate is trusted.
    const TestCa ca(h.home());
    http::Options quick = options;
    // Limits of 1 s stall and 2 s total, so the stalling and the trickling order fail quickly.
    quick.stallTimeoutSeconds = 1;
    quick.totalTimeoutSeconds = 2;
    // A local importer with these options stands in for the fixture's in this test.
    ShopwareImport importer{h.program.ctx, h.program.log, shops, orders, [](Seite) {}, quick};
    struct Outcome {
        QStringList rows;
        QStringList puts;
        qint64 resume;
    };
    // Ends at the first order listed that the shop did not answer, or at 1003.
    const auto run = [&](const QString& shop, const ShopwareServer& server, bool writeBack) {
        // Two imports. With writeBack, references for every row and delivery notes and parcel
        // numbers for 1000 and 1002 are set in between; rows, PUTs and resume number are then
        // collected.
        importer.importShopwareApi();
        if (writeBack) {
            erp().exec(q("UPDATE AuftragImport SET ReferenzAuftrag = 'A' || OrderID WHERE ShopBezeichnung = ?"), {shop});
            erp().exec(q("UPDATE AuftragImport SET ReferenzLieferschein = 'L' || OrderID, Paketnummer = '123' "
                         "WHERE ShopBezeichnung = ? AND OrderID IN ('1000', '1002')"),
                       {shop});
        }
        importer.importShopwareApi();
        Outcome o{{}, puts(server), resume(shop)};
        QSqlQuery r = erp().exec(q("SELECT ShopItemID, OrderID, ShopOrderStatus, ShopPartnerID, ShipmentSended "
                                   "FROM AuftragImport WHERE ShopBezeichnung = ? ORDER BY ShopItemID"),
                                 {shop});
        while (r.next())
            o.rows.append(QStringList{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                                      r.value(3).toString(), r.value(4).toString()}
                              .join(QLatin1Char('|')));
        return o;
    };
    int shopNumber = 0;
    const auto shopWithOrders = [&](const TestCa* tls) -> ShopwareServer& {
        ShopwareServer& server = addShop(q("Laden ") + QString::number(++shopNumber), ShopwareServer::Challenge::Digest, tls);
        for (int id = 1000; id <= 1003; ++id)
            server.addOrder(id, Order{.id = id, .positions = 2}.json());
        return server;
    };
    // References from servers without faults, one with write-back and one without.
    std::map<bool, Outcome> reference;
    for (const bool writeBack : {true, false}) {
        const ShopwareServer& server = shopWithOrders(nullptr);
        reference[writeBack] = run(q("Laden ") + QString::number(shopNumber), server, writeBack);
    }
    ASSERT_EQ(reference[true].rows.size(), 8);
    ASSERT_EQ(reference[true].puts.size(), 16);

    const struct {
        const char* name;
        bool tls;
        std::function<void(ShopwareServer&, LatencyProxy&)> fault;
        bool writeBack = true; // a server that drops kept connections unannounced may lose a PUT
        int failing = 0;       // the order that fails alone
    } cases[] = {
        {"closes after every answer", false,
         [](ShopwareServer& s, LatencyProxy& p) {
             s.closeAfterEachAnswer();
             // The proxy hides the server's Connection: close, so the client finds its kept
             // connection closed without notice.
             p.hideConnectionClose();
         },
         false},
        {"answers Connection: close", false, [](ShopwareServer& s, LatencyProxy&) { s.closeAfterEachAnswer(); }},
        {"nonce expires", false, [](ShopwareServer& s, LatencyProxy&) { s.expireNonceAfter(4, false); }},
        {"nonce expires, marked stale", false, [](ShopwareServer& s, LatencyProxy&) { s.expireNonceAfter(4, true); }},
        {"refuses to resume TLS sessions", true,
         [](ShopwareServer& s, LatencyProxy&) {
             s.closeAfterEachAnswer();
             s.refuseTlsResumption();
         }},
        {"stalls midway on a kept connection", false, [](ShopwareServer& s, LatencyProxy&) { s.stallMidAnswer(1002); },
         true, 1002},
        {"trickles one byte every quarter second", false,
         [](ShopwareServer& s, LatencyProxy&) { s.trickleOrder(1002, std::chrono::milliseconds(250)); }, true, 1002},
    };
    for (const auto& c : cases) {
        ShopwareServer& server = shopWithOrders(c.tls ? &ca : nullptr);
        const QString shop = q("Laden ") + QString::number(shopNumber);
        // A proxy with no delay in front of the server; the shop row is pointed at it and
        // reselected, so a fault may also come from the proxy.
        LatencyProxy proxy(server.port(), std::chrono::milliseconds(0));
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ShopScriptPfad = ? WHERE ShopBezeichnung = ?"),
                   {QString::fromStdString(proxy.baseUrl(c.tls)), shop});
        selectShop(shop);
        c.fault(server, proxy);

        const Outcome got = run(shop, server, c.writeBack);

        Outcome expected = reference[c.writeBack];
        // The failing order's rows and PUTs leave the reference, and the resume number is expected
        // just before it.
        if (c.failing) {
            const QString failing = QString::number(c.failing);
            expected.rows.removeIf([&](const QString& row) { return row.section(QLatin1Char('|'), 1, 1) == failing; });
            expected.puts.removeIf([&](const QString& put) { return put.startsWith(failing + QLatin1Char(' ')); });
            expected.resume = c.failing - 1;
        }
        EXPECT_EQ(got.rows, expected.rows) << c.name;
        EXPECT_EQ(got.puts, expected.puts) << c.name;
        EXPECT_EQ(got.resume, expected.resume) << c.name;
        const QStringList log = importLog();
        // The only log line opening with digits and " - " is the failing order's not-found line.
        EXPECT_EQ(log.filter(QRegularExpression(q("^\\d+ - "))),
                  c.failing ? QStringList{QString::number(c.failing) + q(" - not found")} : QStringList())
            << c.name;
        // The write-back's closing line comes last, so the run reached its end despite the fault.
        EXPECT_EQ(log.last(), q("Übermittlung Paketnummern abgeschlossen Shopware/") + shop) << c.name;
    }
}

TEST_F(Shopware5DispatchTest, ImportThroughTheDispatcher)
{
    ShopwareServer& server = addShop(q("Laden"));
    for (int id : {1000, 1001})
        server.addOrder(id, Order{.id = id, .positions = 2}.json());

    // Built with the main form's schedule. btnAutoImportClick runs import, status refresh and the
    // three write-back passes in the order of the expected log.
    TDatenaustauschOnlineShops window(h.program.ctx, h.program.log, h.dm(), *h.program.GF, *h.program.Windows,
                                      h.form().schedule());
    window.show();
    window.automatik.btnAutoImportClick();
    // Each order has two positions and the refresh fetches the order once per row, giving four
    // 'Order holen' lines.
    const QStringList expected = {
        q("Starte Import Shopware/Laden"),
        q("hole order-nr 1000"),
        q("hole order-nr 1001"),
        q("AbOrderNo gesetzt auf: 1001"),
        q("Abgeschlossen Import Shopware/Laden"),
        q("Aktualisierung OrderStatus beginnt Shopware/Laden"),
        q("Order holen 1000"), q("Orderstatus: 0|open"), q("Order holen 1000"), q("Orderstatus: 0|open"),
        q("Order holen 1001"), q("Orderstatus: 0|open"), q("Order holen 1001"), q("Orderstatus: 0|open"),
        q("Aktualisierung OrderStatus abgeschlossen Shopware/Laden"),
        q("Übermittlung Status in Bearbeitung setzen beginnt Shopware/Laden"),
        q("Übermittlung Status in Bearbeitung abgeschlossen Shopware/Laden"),
        q("Übermittlung Status Zur Lieferung bereit setzen beginnt Shopware/Laden"),
        q("Übermittlung Status Zur Lieferung bereit abgeschlossen Shopware/Laden"),
        q("Übermittlung Paketnummern beginnt Shopware/Laden"),
        q("Übermittlung Paketnummern abgeschlossen Shopware/Laden"),
    };
    EXPECT_EQ(importLog(), expected);
    EXPECT_EQ(column(q("Laden"), "ShopItemID"), (QStringList{q("10001"), q("10002"), q("10011"), q("10012")}));
    EXPECT_EQ(column(q("Laden"), "Kundenanschrift").first(), q("Erika Muster\r\nHauptstr. 1\r\n12345 Berlin\r\n"));

    // The import keeps its answers in the program's shopware folder: the order ids with CRLF and
    // each order's JSON.
    const QString folder = h.home() + q("shopware/");
    QFile list(folder + q("orderlist.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("1000\r\n1001\r\n"));
    for (const char* f : {"orders.json", "order1000.json", "order1001.json"})
        EXPECT_TRUE(QFile::exists(folder + q(f))) << f;

    // The second click begins again at resume number 1001, fetches only it and adds no row.
    window.automatik.btnAutoImportClick();
    EXPECT_EQ(column(q("Laden"), "ShopItemID").size(), 4);
    EXPECT_EQ(importLog().mid(1, 3), (QStringList{q("hole order-nr 1001"), q("AbOrderNo gesetzt auf: 1001"),
                                                  q("Abgeschlossen Import Shopware/Laden")}));
}

TEST_F(Shopware5Test, RefreshAndWriteBackReachEveryDueRowAndNoOther)
{
    ShopwareServer& server = addShop(q("Laden"));
    // A resume number past every order, so the list pass stores nothing and only the inserted rows
    // are refreshed and written back.
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ShopAbOrderNummer = 99999"));
    selectShop(q("Laden"));
    const struct {
        const char* shop;
        int order; // its position is order * 10 + 1
        const char* datum;
        const char* status;
        const char* auftrag; // nullptr: NULL
        const char* lieferschein;
        const char* paket;
        const char* sent;
    } rows[] = {
        {"Laden", 2001, "2026-12-01", "0|Offen", nullptr, nullptr, nullptr, nullptr},            // refreshed
        {"Laden", 2002, "2024-01-05", "0|Offen", "A2002", nullptr, nullptr, nullptr},            // status 1
        {"Laden", 2003, "2024-01-05", "1|In Bearbeitung", "A2003", "L2003", nullptr, nullptr},   // status 5
        {"Laden", 2004, "2024-01-05", "5|Versandbereit", "A2004", "L2004", "00340434", nullptr}, // parcel number
        {"Laden", 2005, "2024-01-05", "5|Versandbereit", "A2005", "L2005", "00340435", "2024-01-07"},
        {"Laden", 2006, "2024-01-05", "7|Ausgeliefert", "A2006", "L2006", "00340436", nullptr},
        {"Laden", 2007, "2026-11-01", "7|Ausgeliefert", nullptr, nullptr, nullptr, nullptr},
        {"Laden", 2008, "2025-12-10", "8|Klärung", nullptr, nullptr, nullptr, nullptr}, // 365 days: not recent
        {"Laden", 2009, "2025-12-11", "8|Klärung", nullptr, nullptr, nullptr, nullptr}, // refreshed
        {"Laden", 2010, "2026-12-01", "", nullptr, nullptr, nullptr, nullptr},
        {"Laden", 2011, "2026-12-01", " 0|Offen", nullptr, nullptr, nullptr, nullptr},
        {"Laden", 2012, "2024-01-05", "0|Offen", "", nullptr, nullptr, nullptr},            // empty ERP order
        {"Laden", 2013, "2024-01-05", "10|Storniert", "A2013", "L2013", nullptr, nullptr},  // counts as 1
        {"Anderer", 2014, "2024-01-05", "0|Offen", "A2014", nullptr, nullptr, nullptr},
        {"LADEN ", 2015, "2024-01-05", "0|Offen", "A2015", nullptr, nullptr, nullptr},     // the same shop
        {"Laden", 2016, nullptr, "1|In Bearbeitung", nullptr, nullptr, "00340437", nullptr}, // no date
    };
    // A null pointer becomes SQL NULL, not empty text.
    const auto text = [](const char* s) { return s ? QVariant(q(s)) : QVariant(); };
    const auto date = [](const char* s) {
        return s ? QVariant(QDateTime(QDate::fromString(q(s), Qt::ISODate), QTime(0, 0))) : QVariant();
    };
    for (const auto& r : rows) {
        const QString n = QString::number(r.order);
        erp().exec(q("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopItemID, ShopDatum, ShopOrderStatus, "
                     "ReferenzAuftrag, ReferenzLieferschein, Paketnummer, ShipmentSended) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {n, q(r.shop), n, n + q("1"), date(r.datum), q(r.status), text(r.auftrag), text(r.lieferschein),
                    text(r.paket), date(r.sent)});
        // Every row's order exists in the shop with status 0, so a refresh would find it.
        server.addOrder(r.order, Order{.id = r.order, .status = "0"}.json());
    }
    importer.importShopwareApi();

    // Only 2001 and 2009 are refreshed. Old and dateless rows, 2007 with status 7, and the empty
    // and blank-led statuses are left out.
    EXPECT_EQ(importLog().filter(q("Order holen ")), (QStringList{q("Order holen 2001"), q("Order holen 2009")}));
    const QString tracking = q(" {\"trackingCode\":\"00340434\",\"orderStatusId\":\"7\"}");
    // Status 1 goes to 2002 and to 2015, whose shop name differs only in case and a trailing
    // blank; 2012's empty reference and 2014's other shop get none. Status 5 goes to 2003 and
    // 2013. Parcel numbers go to 2004 and to dateless 2016; 2005 was sent already and 2006 has
    // status 7.
    EXPECT_EQ(puts(server), (QStringList{q("2002 {\"orderStatusId\":\"1\"}"), q("2015 {\"orderStatusId\":\"1\"}"),
                                         q("2003 {\"orderStatusId\":\"5\"}"), q("2013 {\"orderStatusId\":\"5\"}"),
                                         q("2004") + tracking,
                                         q("2016 {\"trackingCode\":\"00340437\",\"orderStatusId\":\"7\"}")}));
}

} // namespace
