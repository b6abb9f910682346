/*
 * Exercises the article synchronisation with a shop's REST API against a local fake server. The
 * fixture starts a windowless program, registers one shop with the number prefix AB-, opens its
 * settings and builds an ArticleSync on them. Tests add articles to the server as list and detail
 * JSON and run a synchronisation. They then read the mirrored rows of ShopImportierteArtikel, the
 * writes the server accepted and the day log. The last tests drive the same run from the exchange
 * window and check the request bodies built for single rows.
 */
#include "support/Harness.h"
#include "support/ModalBoxes.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "ui/exchange/ExchangeWindow.h"
#include "widgets/DataGrid.h"
#include "exchange/shops/shopware5/ArticleSync.h"
#include "fakes/ShopwareServer.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/text/Json.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QSqlQuery>
#include <gtest/gtest.h>

// Readable texts in the failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char* const kUser = "api-user";
const char* const kPassword = "geheim-7781";

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// One detail of an article answer; the texts are JSON as written.
struct Detail {
    std::string id;
    std::string number;
    std::string price = "10";
    std::string inStock = "5";
    std::string active = "true";
    // The defaults for EAN, supplier number, purchase price, purchase unit and unit match what
    // erpArticle stores, so a matching ERP article differs only in what a test sets.
    std::string ean = "\"4000000000017\"";
    std::string supplierNumber = "\"L-1\"";
    std::string purchasePrice = "4.5";
    std::string purchaseUnit = "1";
    std::string unitId = "1";

    std::string json() const
    {
        // An empty id is written as 0; the single price always carries customer group EK.
        return R"({"id":)" + (id.empty() ? "0" : id) + R"(,"number":")" + number + R"(","inStock":)" + inStock + R"(,"active":)" + active
            + R"(,"ean":)" + ean + R"(,"supplierNumber":)" + supplierNumber + R"(,"purchasePrice":)" + purchasePrice
            + R"(,"purchaseUnit":)" + purchaseUnit + R"(,"unitId":)" + unitId + R"(,"prices":[{"price":)" + price
            + R"(,"customerGroupKey":"EK"}]})";
    }
};

struct Article {
    long long id;
    Detail main;
    std::vector<Detail> variants = {};
    std::string changed = "2026-12-09T10:00:00+0100";
    std::string tax = R"({"id":1,"tax":"19.00","name":"19%"})";

    std::string listJson() const
    {
        // The list answer carries only id, change time and main number; everything else comes from
        // detailJson.
        return R"({"id":)" + std::to_string(id) + R"(,"changed":")" + changed + R"(","mainDetail":{"number":")"
            + main.number + R"("}})";
    }
    std::string detailJson() const
    {
        std::string details;
        for (const Detail& v : variants)
            details += (details.empty() ? "" : ",") + v.json();
        // Variants become the details array, comma-separated; no variants give an empty array.
        return R"({"id":)" + std::to_string(id) + R"(,"changed":")" + changed + R"(","tax":)" + tax
            + R"(,"mainDetail":)" + main.json() + R"(,"details":[)" + details + "]}";
    }
};

// The embedded ERP after a start, one Shopware 5 shop on its own peer.
class ArticleSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start();
        // The shop points at the fake server with its credentials and prefix AB-, so the shop
        // number AB-4711 can match ERP article 4711.
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                     "ApiUserName, ApiPassword, Artikelnummerpraefix) VALUES ('Laden', 'Shopware', ?, ?, ?, 'AB-')"),
                   {server.baseUrl(), q(kUser), q(kPassword)});
        // Unit 1 for Stück equals Detail's default unitId, so the unit never counts as a
        // difference.
        erp().exec(q("UPDATE Mengenarten SET ShopwareUnitID=1 WHERE ArtderMenge='Stück'"));
        shops.open();
        // locate leaves the shop query's current row on this shop.
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), q("Laden")));
    }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    void add(const Article& a) { server.addArticle(a.id, a.changed, a.listJson(), a.detailJson()); }

    // An ERP article: number, gross price, shop flag, tax key.
    void erpArticle(const char* number, double brutto, int shopQuelle = 1, int mwstKey = 1)
    {
        // The net price is gross divided by 1.19, e.g. 11.9 gives 10.0; EAN, supplier number,
        // quantity unit and purchase price are fixed to Detail's defaults.
        erp().exec(q("INSERT INTO Artikel (Artikelnummer, EAN, ArtikelnummerLieferant, VGPFaktor, VGPMengenart, Bestand, "
                     "Verkaufspreis, VerkaufspreisBrutto, ShopQuelle, MWStKey, Einkaufspreis) "
                     "VALUES (?, '4000000000017', 'L-1', 1, 'Stück', 3, ?, ?, ?, ?, 4.5)"),
                   {q(number), brutto / 1.19, brutto, shopQuelle, mwstKey});
    }

    QString value(const char* number, const char* column)
    {
        return erp().scalar(q("SELECT %1 FROM ShopImportierteArtikel WHERE ShopBezeichnung='Laden' AND "
                              "ShopArtikelnummer=?").arg(q(column)),
                            {q(number)}).toString();
    }

    QStringList numbers()
    {
        QStringList out;
        QSqlQuery r = erp().exec(q("SELECT ShopArtikelnummer FROM ShopImportierteArtikel ORDER BY ShopArtikelnummer"));
        while (r.next())
            out.append(r.value(0).toString());
        return out;
    }

    // Accepted writes: "<METHOD> <path below /api/> <body without CR LF>".
    QStringList writes()
    {
        QStringList out;
        for (const auto& r : server.authorizedRequests()) {
            if (r.method == "GET")
                continue;
            QString body = QString::fromStdString(r.body);
            if (body.endsWith(q("\r\n")))
                body.chop(2);
            // substr(5) drops the leading /api/, so /api/articles/101 becomes articles/101.
            out.append(QString::fromStdString(r.method + " " + r.path.substr(5)) + (body.isEmpty() ? q("") : q(" ") + body));
        }
        return out;
    }

    QStringList listQueries()
    {
        QStringList out;
        for (const auto& r : server.authorizedRequests()) {
            // Only list requests count; detail requests have a longer path below articles.
            if (r.method == "GET" && r.path == "/api/articles")
                out.append(QString::fromStdString(r.query));
        }
        return out;
    }

    // The change time the shop gets with an update.
    QString changedNow() { return ArticleSync::isoWithOffset(h.program.ctx.now()); }

    // The log without the time, from the run's first line on.
    QStringList runLog()
    {
        QStringList lines = h.logLines();
        for (QString& l : lines)
            l = l.mid(20);
        // indexOf finds the first run's start line, so after two runs the lines of both are
        // included.
        const qsizetype start = lines.indexOf(q("Geänderte Artikel abrufen beginnt"));
        return start < 0 ? lines : lines.mid(start);
    }

    Headless h;
    // Members are built in declaration order: shops uses h, and sync needs shops and rows, so they
    // come before it.
    ShopwareServer server{kUser, kPassword};
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    DataSet rows;
    ArticleSync sync{h.program.ctx, h.program.log, h.dm().ADOConnection1, shops, rows,
                     http::Options::forProgramFolder(h.home())};
};

TEST_F(ArticleSyncTest, RunMirrorsMatchesAndSendsOnlyMatchedDifferences)
{
    // Gross 19.899 differs from the shop's 10 × 1.19 = 11.9, so this price is sent, rounded to
    // 19.9.
    erpArticle("4711", 19.899, 1, 3); // tax key 3: rate 0
    erpArticle("4712", 11.9);         // same values as the shop: nothing to send
    // AB-4711 matches ERP article 4711 without its prefix; the variant AB-4711-R matches nothing.
    add({101, {"", "AB-4711"}, {{"501", "AB-4711-R", "12"}}});
    add({102, {"", "4712"}});
    add({103, {"", "OHNE-ERP", "0"}}); // no ERP article: never sent
    erpArticle("KLEIN-1", 5);
    add({104, {"", "klein-1"}});        // differs from the ERP's number in letter case only: no match

    sync.btnArtikelimportierenClick();

    // A first run has no stored change yet, so the filter starts at a fixed early date and sorts
    // ascending by change.
    EXPECT_EQ(listQueries(), QStringList{q("filter[0][property]=changed&filter[0][expression]=>&filter[0][value]="
                                           "2000-01-01&sort[0][property]=changed&sort[0][direction]=ASC")});
    // Every shop row is mirrored, matched or not, main and variant rows alike: five in all.
    EXPECT_EQ(numbers(), (QStringList{q("4712"), q("AB-4711"), q("AB-4711-R"), q("klein-1"), q("OHNE-ERP")}));
    EXPECT_EQ(value("AB-4711", "VelmoArtikelnummer"), q("4711"));
    EXPECT_EQ(value("klein-1", "VelmoArtikelnummer"), QString());
    EXPECT_EQ(value("AB-4711-R", "VelmoArtikelnummer"), QString());
    EXPECT_EQ(value("AB-4711-R", "ShopwareArtikelID"), q("101"));
    EXPECT_EQ(value("AB-4711-R", "ShopwareVarianteID"), q("501"));
    // The stored ERP rate follows each ERP article's tax key, not the shop's tax.
    EXPECT_EQ(value("AB-4711", "VelmoSteuersatz").toDouble(), 0.0);
    EXPECT_EQ(value("4712", "VelmoSteuersatz").toDouble(), 19.0);
    // The mirrored gross shop price is the answer's net 10 with its 19% tax, which gives 11.9.
    EXPECT_DOUBLE_EQ(value("AB-4711", "ShopPreisBrutto").toDouble(), 11.9);
    EXPECT_EQ(value("AB-4711", "DetaildatenDatum"), value("AB-4711", "ShopwareLastChange"));
    EXPECT_TRUE(value("AB-4711", "ShopwareDATA").contains(q("\"AB-4711-R\"")));
    // Rows without an ERP article get 99 and are not flagged for sending.
    EXPECT_EQ(value("OHNE-ERP", "VelmoAktiv"), q("99"));
    EXPECT_EQ(value("OHNE-ERP", "publizieren"), q("0"));
    EXPECT_EQ(value("AB-4711", "publizieren"), q("0"));
    EXPECT_FALSE(value("AB-4711", "LetztePublizierung").isEmpty());

    // The only write is for 101: 4712 already agrees and the others have no ERP article; the price
    // is the gross rounded to two places, without trailing zeros.
    EXPECT_EQ(writes(), QStringList{q("PUT articles/101 {\"active\":true,\"changed\":\"") + changedNow() + q("\","
                                      "\"mainDetail\":{\"active\":true,\"referenceUnit\":\"1\","
                                      "\"prices\":[{\"price\":\"19.9\"}]}}")});
    // Raw answers are kept under shopware/ in the program folder.
    EXPECT_TRUE(QFile::exists(h.home() + q("shopware/articles.json")));
    EXPECT_TRUE(QFile::exists(h.home() + q("shopware/article101.json")));
    const QStringList log = runLog();
    for (const char* line : {"Geänderte Artikel abrufen abgeschlossen", "Starte Detailabruf von geänderten Artikeln",
                             "Detailabruf von geänderten Artikeln abgeschlossen", "Abgleich mit VelmoArtikelDaten beginnt",
                             "Anzahl der Löschvormerkungen 0", "Löschvormerkungen wurden übertragen",
                             "Übertragung an Shop beginnt", "Übermittlung Artikel erfolgreich ",
                             "Übertragung an Shop abgeschlossen"})
        EXPECT_TRUE(log.contains(q(line))) << line;
}

TEST_F(ArticleSyncTest, NextRunAsksSinceTheNewestChangeAndReplacesAChangedArticle)
{
    // Article 201 with a variant is read by the first run; the second run lists it again with a
    // later change, a new number and no variant.
    add({201, {"", "ALT-1"}, {{"601", "ALT-1-V", "12"}}, "2026-11-30T08:00:00+0100"});
    sync.btnArtikelimportierenClick();
    add({201, {"", "NEU-1"}, {}, "2026-12-09T09:00:00+0100"});
    sync.btnArtikelimportierenClick();

    // The third field of the second query is the filter value: the date part of the newest change
    // the first run stored.
    EXPECT_EQ(listQueries().value(1).section(q("&"), 2, 2), q("filter[0][value]=2026-11-30"));
    // Both old rows of 201 are replaced, not kept beside NEU-1.
    EXPECT_EQ(numbers(), QStringList{q("NEU-1")});
    EXPECT_EQ(value("NEU-1", "ShopwareLastChange"), value("NEU-1", "DetaildatenDatum"));
}

TEST_F(ArticleSyncTest, VariantsAndArticlesMarkedForDeletionGoInBatchesOf500)
{
    // 200 articles with two variants each: 600 rows marked.
    db::Transaction t(erp());
    // v 0 is the main row with variant id 0; v 1 and 2 are variants 7000 + a × 10 + v, e.g. 7011
    // and 7012 for article 1001.
    for (int a = 1; a <= 200; ++a) {
        for (int v : {0, 1, 2}) {
            erp().exec(q("INSERT INTO ShopImportierteArtikel (ShopBezeichnung, ShopArtikelnummer, ShopwareArtikelID, "
                         "ShopwareVarianteID, Loeschvormerkung, publizieren, DetaildatenDatum, ShopwareLastChange) "
                         "VALUES ('Laden', ?, ?, ?, 1, 0, '2026-01-01', '2026-01-01')"),
                       {q("D-%1-%2").arg(a).arg(v), QString::number(1000 + a), v == 0 ? 0 : 7000 + a * 10 + v});
        }
    }
    t.commit();
    // This one delete gets the answer success false, so it is sent but not confirmed.
    server.setWriteAnswer("DELETE", "variants/7012", "{\"success\":false}");

    sync.btnArtikelimportierenClick();
    QStringList first = writes();
    // A run sends at most 500 deletions.
    ASSERT_EQ(first.size(), 500);
    // Within an article the variants go first, here 7012 before 7011, and then the article itself.
    EXPECT_EQ(first.mid(0, 3), (QStringList{q("DELETE variants/7012"), q("DELETE variants/7011"), q("DELETE articles/1001")}));
    // 500 sent minus the unconfirmed one leaves 499 deleted, so 600 − 499 = 101 rows remain.
    EXPECT_EQ(numbers().size(), 600 - 499);
    EXPECT_TRUE(numbers().contains(q("D-1-2"))); // its deletion was not confirmed
    EXPECT_TRUE(runLog().contains(q("Anzahl der Löschvormerkungen 500")));

    // The second run sends the remaining 101, including 7012 once more, which is again
    // unconfirmed, so only D-1-2 is left.
    sync.btnArtikelimportierenClick();
    EXPECT_EQ(writes().size(), 500 + 101);
    EXPECT_EQ(numbers(), QStringList{q("D-1-2")});
}

// Faults of the shop: each costs its own article or row, with a line, and the run goes on.
TEST_F(ArticleSyncTest, RefusalsAndBadAnswersCostOnlyTheirOwnRow)
{
    // Each shop article below gets its own fault; 302-V is the ERP side of 302's variant.
    for (const char* n : {"301", "302", "302-V", "303", "304", "305", "306"})
        erpArticle(n, 30);
    add({301, {"", "301", "1"}});                             // PUT refused 403
    add({302, {"", "302", "1"}, {{"701", "302-V", "1"}}});    // variant PUT refused 500
    add({303, {"", "303", "1"}});                             // detail answer 500
    Article nulls{304, {"", "304", "null"}};
    nulls.main.ean = "null";
    nulls.main.inStock = "\"viel\"";
    nulls.main.unitId = "{}";
    nulls.tax = "null";
    add(nulls);                                               // nulls and wrong types read as empty or 0
    // Only its list answer is used; its detail with an empty price array is added by hand below.
    Article emptyPrices{305, {"", "305", "1"}};
    add({306, {"", "306", "1"}, {}, "gestern"});              // change time no ISO 8601
    // An id that is not a number makes this list entry invalid, so it never gets a row.
    server.addArticle(307, "2026-12-09T11:00:00+0100", R"({"id":"7/../1","changed":"2026-12-09T11:00:00+0100",)"
                                                       R"("mainDetail":{"number":"307"}})", "{}");
    // Each failing path belongs to a different article or variant.
    server.failPath("PUT", "articles/301", 403, "{\"success\":false,\"message\":\"Forbidden\"}");
    server.failPath("PUT", "variants/701", 500, "{\"success\":false}");
    server.failPath("GET", "articles/303", 500, "{\"success\":false}");
    server.addArticle(305, "2026-12-09T10:00:00+0100", emptyPrices.listJson(),
                      R"({"id":305,"tax":null,"mainDetail":{"number":"305","inStock":1,"active":true,"ean":"",)"
                      R"("supplierNumber":"","purchasePrice":0,"purchaseUnit":0,"unitId":0,"prices":[]}})");

    sync.btnArtikelimportierenClick();

    // 306, with a bad change time, and 307, with a bad id, get no row; all the others are
    // mirrored.
    EXPECT_EQ(numbers(), (QStringList{q("301"), q("302"), q("302-V"), q("303"), q("304"), q("305")}));
    // A refused PUT leaves the row flagged, so it is sent again next run.
    EXPECT_EQ(value("301", "publizieren"), q("1"));
    EXPECT_EQ(value("302-V", "publizieren"), q("1"));
    EXPECT_EQ(value("303", "DetaildatenDatum"), QString()); // fetched again next run
    EXPECT_EQ(value("305", "DetaildatenDatum"), QString()); // nothing half-written
    EXPECT_EQ(value("304", "ShopEAN"), QString());
    EXPECT_EQ(value("304", "ShopwareStock").toDouble(), 0.0);
    EXPECT_EQ(value("304", "ShopUnitId"), q("0"));
    EXPECT_EQ(value("304", "ShopPrice").toDouble(), 0.0);
    // Read as empty or 0, 304's values still differ from the ERP's, so it was sent and confirmed.
    EXPECT_EQ(value("304", "publizieren"), q("0")); // sent and confirmed
    const QStringList log = runLog();
    for (const char* line : {"Fehler bei Zeitstempel:gestern", "Fehler in der Artikelliste: Ungültige ID: 7/../1",
                             "Fehler bei Artikel 303: HTTP/1.1 500 Internal Server Error",
                             "Fehler bei Artikel 305: Wert nicht gefunden: prices",
                             "Fehler bei Übermittlung 301/0: HTTP/1.1 403 Forbidden",
                             "Antwort der API {\"success\":false,\"message\":\"Forbidden\"}",
                             "Fehler bei Übermittlung 302/701: HTTP/1.1 500 Internal Server Error",
                             "Übertragung an Shop abgeschlossen"})
        EXPECT_TRUE(log.contains(q(line))) << line;
    // The variant refused: its article's change time is not sent after it.
    EXPECT_FALSE(writes().contains(q("PUT articles/302 {\"changed\":\"") + changedNow() + q("\"}")));
}

// A write the ERP refuses takes back only its own article, whole; the others of its page and
// its batch are written, and the refused one is fetched again by the next run.
TEST_F(ArticleSyncTest, ARefusedWriteTakesBackOnlyItsOwnArticleWhole)
{
    // An old row for 803, whose replacement the trigger below refuses.
    erp().exec(q("INSERT INTO ShopImportierteArtikel (ShopBezeichnung, ShopArtikelnummer, ShopwareArtikelID, "
                 "ShopwareVarianteID, Loeschvormerkung, publizieren, DetaildatenDatum, ShopwareLastChange) "
                 "VALUES ('Laden', 'L-ALT', '803', 0, 0, 0, '2026-01-01', '2026-01-01')"));
    // The trigger aborts inserts of exactly these two numbers, so the ERP refuses only their
    // writes.
    erp().exec(q("CREATE TRIGGER Verweigert BEFORE INSERT ON ShopImportierteArtikel WHEN NEW.ShopArtikelnummer "
                 "IN ('V-SCHLECHT', 'L-SCHLECHT') BEGIN SELECT RAISE(ABORT, 'verweigert'); END"));
    add({801, {"", "GUT-1"}, {{"901", "GUT-1-V"}}});
    add({802, {"", "ZWEI"}, {{"902", "V-SCHLECHT"}}}); // its variant refused in the details step
    add({803, {"", "L-SCHLECHT"}});                    // its new row refused in the list step
    add({804, {"", "GUT-2"}});

    sync.btnArtikelimportierenClick();

    // L-ALT survives because 803's new row was refused; ZWEI keeps its list row but not its
    // details.
    EXPECT_EQ(numbers(), (QStringList{q("GUT-1"), q("GUT-1-V"), q("GUT-2"), q("L-ALT"), q("ZWEI")}));
    EXPECT_FALSE(value("GUT-1", "DetaildatenDatum").isEmpty());
    EXPECT_FALSE(value("GUT-2", "DetaildatenDatum").isEmpty());
    // 802's details are taken back whole, with no date and no stored answer, so the next run
    // fetches them again.
    EXPECT_EQ(value("ZWEI", "DetaildatenDatum"), QString());
    EXPECT_EQ(value("ZWEI", "ShopwareDATA"), QString());
    const QStringList log = runLog();
    for (const char* line : {"Fehler beim Speichern von ArticleID/Artikelnummer/Variante: 802 / V-SCHLECHT / 902",
                             "Fehler beim Speichern von ArticleID/Artikelnummer: 803 / L-SCHLECHT"})
        EXPECT_TRUE(log.contains(q(line))) << line;

    // Without the trigger the next run writes both refused rows, and L-SCHLECHT replaces L-ALT.
    erp().exec(q("DROP TRIGGER Verweigert"));
    sync.btnArtikelimportierenClick();
    EXPECT_EQ(numbers(), (QStringList{q("GUT-1"), q("GUT-1-V"), q("GUT-2"), q("L-SCHLECHT"), q("V-SCHLECHT"), q("ZWEI")}));
    EXPECT_EQ(value("ZWEI", "DetaildatenDatum"), value("ZWEI", "ShopwareLastChange"));
}

TEST_F(ArticleSyncTest, AShopLostDuringTheDetailsKeepsTheArticlesReadBefore)
{
    // 811 has the earlier change, so it is read before 812, whose detail answer is 401.
    add({811, {"", "VORHER"}, {}, "2026-12-09T08:00:00+0100"});
    add({812, {"", "WEG"}, {}, "2026-12-09T09:00:00+0100"});
    server.failPath("GET", "articles/812", 401, "{\"success\":false}");

    sync.btnArtikelimportierenClick();

    // A 401 on a detail ends the whole run, unlike the detail 500 of the refusal test, yet 811's
    // details stay.
    EXPECT_TRUE(runLog().contains(q("Artikelabgleich abgebrochen: HTTP/1.1 401 Unauthorized")));
    EXPECT_EQ(value("VORHER", "DetaildatenDatum"), value("VORHER", "ShopwareLastChange"));
    EXPECT_EQ(value("WEG", "DetaildatenDatum"), QString());
}

TEST_F(ArticleSyncTest, AListPagedByTheShopIsReadPageByPage)
{
    // With three per page, 8 articles need pages starting at 0, 3 and 6.
    server.setPageSize(3);
    for (int i = 0; i < 8; ++i)
        add({400 + i, {"", "P-" + std::to_string(i)}, {}, "2026-12-0" + std::to_string(1 + i) + "T10:00:00+0100"});
    sync.btnArtikelimportierenClick();

    EXPECT_EQ(numbers().size(), 8);
    const QStringList queries = listQueries();
    ASSERT_EQ(queries.size(), 3);
    // Later queries end with the number of rows read so far: 3, then 6.
    EXPECT_TRUE(queries.at(1).endsWith(q("&start=3")));
    EXPECT_TRUE(queries.at(2).endsWith(q("&start=6")));
}

TEST_F(ArticleSyncTest, VariantCountsAsDoneWhenItsArticleAnswerCarriesTheSuccessText)
{
    erpArticle("V-1", 50);
    // Main A-501 has no ERP article; its variant V-1 matches the ERP article priced at 50.
    add({501, {"", "A-501", "1"}, {{"801", "V-1", "1"}}});
    server.setWriteAnswer("PUT", "variants/801", "{\"success\":false,\"message\":\"später\"}");
    sync.btnArtikelimportierenClick();

    // Only the variant's fields go out, followed by the article's change time alone.
    EXPECT_EQ(writes(), (QStringList{q("PUT variants/801 {\"active\":true,\"referenceUnit\":\"1\",\"prices\":[{\"price\":"
                                       "\"50\"}]}"),
                                     q("PUT articles/501 {\"changed\":\"") + changedNow() + q("\"}")}));
    // Although the answer reports success false, the variant ends with its flag cleared.
    EXPECT_EQ(value("V-1", "publizieren"), q("0"));
}

TEST_F(ArticleSyncTest, AShopOutOfReachEndsTheRunWithALine)
{
    // The list request itself fails, before any article is read.
    server.failPath("GET", "articles", 401, "{\"success\":false}");
    EXPECT_NO_THROW(sync.btnArtikelimportierenClick());
    EXPECT_TRUE(runLog().contains(q("Artikelabgleich abgebrochen: HTTP/1.1 401 Unauthorized")));
    // The rows data set stays open after the abort.
    EXPECT_TRUE(rows.isOpen());
}

// The Shopware 5 import of the exchange window fills its two last steps when the shop asks for
// them, and the page shows, explains and clears the mirrored rows.
TEST(ArticleSyncWindow, ImportUploadsInvoicesSynchronisesArticlesAndThePageShowsThem)
{
    Harness h;
    h.start();
    ShopwareServer server(kUser, kPassword);
    // Main number 4711 matches the ERP article directly, since this shop sets no prefix.
    Article article{601, {"", "4711"}};
    server.addArticle(article.id, article.changed, article.listJson(), article.detailJson());
    db::Connection& erp = h.dm().ADOConnection1;
    // These settings make the automatic import upload invoices and then run the article sync.
    erp.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, ApiUserName, "
               "ApiPassword, Shop_ID, ShopAbOrderNummer, RechnungenHochladen, RechnungTypeID, ArtikelAPIAusfuehren) "
               "VALUES ('Laden', 'Shopware', ?, ?, ?, 1, 1000, 1, 3, 1)"),
             {server.baseUrl(), q(kUser), q(kPassword)});
    erp.exec(q("INSERT INTO Artikel (Artikelnummer, VerkaufspreisBrutto, ShopQuelle, MWStKey) VALUES ('4711', 25, 1, 1)"));
    // Order 77, the invoice RE.77 for its reference A-77 and the PDF in the invoice folder give
    // the invoice step one file to send.
    erp.exec(q("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopItemID, ShopDatum, ReferenzAuftrag, "
               "ShopCustomerID) VALUES ('{6d1c1f7e-0000-4000-8000-000000000001}', 'Laden', '77', '771', ?, 'A-77', '5')"),
             {QDateTime(QDate(2026, 12, 1), QTime(0, 0))});
    erp.exec(q("INSERT INTO Rechnung (Nummerkomplett, ReferenzAuftragbest) VALUES ('RE.77', 'A-77')"));
    ASSERT_TRUE(QDir().mkpath(h.program.ctx.Rechnungenpfad));
    QFile pdf(h.program.ctx.Rechnungenpfad + q("RE_77.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.close();

    TDatenaustauschOnlineShops window(h.program.ctx, h.program.log, h.dm(), *h.program.GF, *h.program.Windows,
                                      h.form().schedule());
    window.show(); // fetches the invoice numbers
    EXPECT_EQ(erp.scalar(q("SELECT ReferenzRechnung FROM AuftragImport WHERE OrderID='77'")).toString(), q("RE.77"));
    window.automatik.btnAutoImportClick();

    QStringList lines = h.logLines();
    for (QString& l : lines)
        l = l.mid(20);
    const qsizetype from = lines.indexOf(q("Übermittlung Rechnungen beginnt Shopware/Laden"));
    ASSERT_GE(from, 0);
    const QStringList steps = lines.mid(from);
    const QStringList expected = {
        q("Übermittlung Rechnungen beginnt Shopware/Laden"),
        q("Rechnung gesendet: ") + h.program.ctx.Rechnungenpfad + q("RE_77.pdf"),
        q("Übermittlung Rechnungen abgeschlossen Shopware/Laden"),
        q("Starte Artikelimport"),
        q("Geänderte Artikel abrufen beginnt"),
        q("Übertragung an Shop abgeschlossen"),
        q("Beende Artikelimport"),
    };
    for (const QString& line : expected)
        EXPECT_GE(steps.indexOf(line), 0) << line.toStdString();
    // Invoices finish before the article import starts, and the transfer finishes before the
    // import ends.
    EXPECT_LT(steps.indexOf(expected.at(2)), steps.indexOf(expected.at(3)));
    EXPECT_LT(steps.indexOf(expected.at(5)), steps.indexOf(expected.at(6)));
    EXPECT_FALSE(erp.scalar(q("SELECT RechnungGesendet FROM AuftragImport WHERE OrderID='77'")).isNull());
    // The single article, 4711, was sent and stamped.
    EXPECT_EQ(erp.scalar(q("SELECT COUNT(*) FROM ShopImportierteArtikel WHERE LetztePublizierung IS NOT NULL")).toInt(), 1);

    auto* pages = window.findChild<QTabWidget*>(q("AdvPageControl1"));
    pages->setCurrentIndex(static_cast<int>(Seite::AusShopImportiert));
    auto* grid = window.findChild<grid::DataGrid*>(q("wwDBGrid10"));
    ASSERT_NE(grid, nullptr);
    // One mirrored row, because article 601 has no variants.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // Button 12 shows the current row's stored JSON as a tree whose first node is data.
    window.findChild<QAction*>(q("AdvToolBarButton12"))->trigger();
    auto* tree = window.findChild<QTreeWidget*>(q("JSONTreeView1"));
    ASSERT_GT(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), q("data"));
    EXPECT_EQ(window.findChild<QLabel*>(q("Label118"))->text(), q("Alle Arbeitsschritte ausgeführt"));
    // Button 13 empties both the grid and the table.
    window.findChild<QAction*>(q("AdvToolBarButton13"))->trigger();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(erp.scalar(q("SELECT COUNT(*) FROM ShopImportierteArtikel")).toInt(), 0);

    // "jetzt importieren" pressed while the shop refuses: the person is told why it stopped.
    server.failPath("GET", "articles", 401, "{\"success\":false}");
    // A box, not only a log line, tells the person that the run stopped.
    const std::vector<ShownBox> boxes =
        answerBoxes([&] { window.findChild<QAction*>(q("btnArtikelimportieren"))->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, q("Artikelabgleich abgebrochen: HTTP/1.1 401 Unauthorized"));

    // Pressed again while a run goes on (the run's first log line lets the window's events
    // through): the second press is refused and told, the first run ends as before.
    QAction* run = window.findChild<QAction*>(q("btnArtikelimportieren"));
    QThread::msleep(60);
    QTimer::singleShot(0, run, [run] { run->trigger(); });
    // The queued second press runs inside the first run and is refused first; the first run's
    // abort box follows it.
    const std::vector<ShownBox> twice = answerBoxes([&] { run->trigger(); });
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].text, q("Der Artikelabgleich läuft bereits"));
    EXPECT_EQ(twice[1].text, boxes[0].text);
}

TEST(ArticleSyncBody, DetailCarriesOnlyWhatDiffers)
{
    struct Case {
        const char* name;
        ArticleSync::Row row;
        const char* body;
    };
    ArticleSync::Row same;
    // 99 leaves the active flag out, and gross 19.899 rounds to 19.9.
    same.velmoAktiv = 99;
    same.velmoBruttoPreis = 19.899;
    ArticleSync::Row all = same;
    all.velmoAktiv = 0;
    all.velmoEinkaufspreis = 4.25;
    all.velmoLieferantennummer = q("L-9");
    all.velmoEan = q("4000");
    all.velmoVgpFaktor = 0.5;
    all.velmoVgpUnitId = 3;
    all.velmoBruttoPreis = 20.0;
    // velmoAktiv 1 sends active true, and a null price sends no prices.
    ArticleSync::Row noPrice = same;
    noPrice.velmoAktiv = 1;
    noPrice.velmoBruttoPreis = QVariant();
    ArticleSync::Row zeroPrice = noPrice;
    // 0.004 rounds to 0 and is left out, like a null price.
    zeroPrice.velmoBruttoPreis = 0.004;
    const Case cases[] = {
        {"same", same, R"({"referenceUnit":"1","prices":[{"price":"19.9"}]})"},
        {"all", all,
         R"({"active":false,"purchasePrice":"4.25","supplierNumber":"L-9","ean":"4000","purchaseUnit":"0.5",)"
         R"("unitId":"3","referenceUnit":"1","prices":[{"price":"20"}]})"},
        {"noPrice", noPrice, R"({"active":true,"referenceUnit":"1"})"},
        {"zeroPrice", zeroPrice, R"({"active":true,"referenceUnit":"1"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArticleSync::detailBody(c.row).compact(), q(c.body)) << c.name;
}

TEST(ArticleSyncBody, ChangeTimeCarriesItsOffset)
{
    const QDateTime t(QDate(2024, 5, 14), QTime(9, 7, 3));
    // 7200 seconds print as +02:00 and −5400 as −01:30; UTC prints as Z, and milliseconds always
    // take three digits.
    EXPECT_EQ(ArticleSync::isoWithOffset(QDateTime(t.date(), t.time(), Qt::OffsetFromUTC, 7200)),
              q("2024-05-14T09:07:03.000+02:00"));
    EXPECT_EQ(ArticleSync::isoWithOffset(QDateTime(t.date(), t.time(), Qt::OffsetFromUTC, -5400)),
              q("2024-05-14T09:07:03.000-01:30"));
    EXPECT_EQ(ArticleSync::isoWithOffset(QDateTime(t.date(), t.time(), Qt::UTC)), q("2024-05-14T09:07:03.000Z"));
}

} // namespace
