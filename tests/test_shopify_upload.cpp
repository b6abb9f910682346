/*
 * Tests the Shopify upload of articles and their pictures against a fake TLS server. The fixture
 * fills the embedded ERP with three articles, their link rows and two shop rows, then selects the
 * Shopify shop. ShopDefinitions, ArticleExport and ShopifyUpload are built on one connection, and
 * the uploader reads the export's dataset. Each test makes an article the current export row,
 * calls an upload method, and compares what the fake server recorded with the mirror table
 * ShopImportierteArtikel and the log. Free tests cover the confinement of picture names and the
 * export grid's menu entries.
 */
#include "support/Harness.h"

#include "exchange/ShopDefinitions.h"
#include "exchange/articles/ArticleExport.h"
#include "exchange/shops/shopify/ShopifyUpload.h"
#include "fakes/ShopifyServer.h"
#include "fakes/TestCa.h"
#include "platform/Files.h"
#include "platform/db/Database.h"
#include "ui/exchange/ExchangeWindow.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowHelpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

// Readable texts in the failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The same key, password and API version go into the fake server and into the Shopify shop row, so
// the uploader's requests are built from exactly what the server was set up with.
const char* const kKey = "shpka_4711key";
const char* const kPassword = "shppa_geheimesPasswort";
const char* const kVersion = "2024-01";
// Prefix of every expected request path; it has to carry the same version as kVersion.
const std::string kBase = "/admin/api/2024-01";

// Every literal here is UTF-8 (umlauts, typographic quotes, the cup sign), so fromUtf8 is needed
// for the ERP data and the expected texts to match.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// A picture file's bytes: the PNG signature, then every byte value, so that nothing on the way
// may drop or change one.
QByteArray pngBytes()
{
    // The explicit length keeps exactly the eight signature bytes. The loop then adds 768 bytes,
    // each value from 0 to 255 three times, for 776 bytes in all, zero bytes included.
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    for (int i = 0; i < 3 * 256; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

// The ERP and the shops a Shopify upload works with: three articles for the export, their
// 'Alternative' links, a Shopify shop on a loopback peer and a shop of another kind.
class ShopifyUploadTest : public ::testing::Test {
protected:
    // Name of the Shopify shop row; selectShop looks it up, so SetUp's insert and the tests must
    // use this same text.
    static constexpr const char* kShop = "Laden";

    void SetUp() override
    {
        // Started first: erp() and every query below go through the program's data module.
        h.start();
        // A-1 has a CRLF description and a price and weight with more decimals than go out (23.785
        // becomes 23.79, 0.1235 becomes 0.124). Its Versandklasse '[-]' adds no tag, and it names
        // a picture file. A-2's long text with set is preferred to its description, and its
        // Versandklasse becomes a tag. A-3 leaves price, weight and texts NULL or empty.
        erp().exec(q("INSERT INTO Artikel (Artikelnummer, Artikelueberschrift, Artikelbeschreibung, LangtextMitArtikelset, "
                     "VerkaufspreisBrutto, Gewicht, EAN, Versandklasse, Artikeldatei1, ShopQuelle, ArtikelSet) VALUES "
                     "('A-1', 'Tasse „Kaffee“ ☕', 'Zeile 1\r\nZeile 2', NULL, 23.785, 0.1235, '4006381333931', '[-]', "
                     "'tasse.png', 1, 0), "
                     "('A-2', 'Teller', 'kurz', 'Set\r\nmit Text', 5, 2, NULL, 'Paket', NULL, 1, 0), "
                     "('A-3', 'Löffel', NULL, '', NULL, NULL, '', NULL, NULL, 1, 0)"));
        // Only 'Alternative' links count for the tags. A-1's two come out as 'A-2;A-3;' although
        // A-3 was inserted first. The 'Zubehör' rows are ignored, and articles without an
        // Alternative link get 'Alternative:NULL;'.
        erp().exec(q("INSERT INTO ArtikelVerlinkungen (Artikelnummer, LinkArtikelnummer, LinkArt) VALUES "
                     "('A-1', 'A-3', 'Alternative'), ('A-1', 'A-2', 'Alternative'), ('A-1', 'Z-9', 'Zubehör'), "
                     "('A-2', 'A-1', 'Zubehör')"));
        // The Shopify row points ShopScriptPfad at the fake server's host. 'Anders' is a shop of
        // another kind, used to check the refusal.
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, ApiUserName, "
                     "ApiPassword, Shop_ApiVersion) VALUES (?, 'shopify', ?, ?, ?, ?), ('Anders', 'Shopware', '', '', '', '')"),
                   {q(kShop), server.host(), q(kKey), q(kPassword), q(kVersion)});
        selectShop(q(kShop));
    }

    void TearDown() override
    {
        // Key and password go as HTTP Basic only: never into the log.
        const QString log = h.logLines().join(QLatin1Char('\n'));
        EXPECT_FALSE(log.contains(q(kKey)));
        EXPECT_FALSE(log.contains(q(kPassword)));
    }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    // Moves to the named shop and loads its settings and paths, then reopens the export dataset.
    // ShopifyUpload and the export hold this same ShopDefinitions, so this selection decides the
    // shop they work for.
    void selectShop(const QString& name)
    {
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), name));
        shops.refreshSettingsAndPaths();
        exporter.openExportDataset();
    }

    // Makes the article the current export row.
    void current(const char* AN)
    {
        // Reopened on every call, so changes a test made to Artikel since the last open are in the
        // row the uploader reads.
        exporter.openExportDataset();
        ASSERT_TRUE(exporter.queryExportCSV.locate(q("Artikelnummer"), q(AN)));
    }

    // Empty on success, otherwise the refusal text.
    QString upload(const char* AN)
    {
        current(AN);
        return shopify.ShopifyApiArtikelAktualisieren(q(AN));
    }

    QString uploadPicture(const char* AN)
    {
        current(AN);
        return shopify.ShopifyApiArtikelBildAktualisieren(q(AN));
    }

    // Leaves out GETs, so only requests that change the shop remain; the last element is the
    // latest write.
    std::vector<ShopifyServer::Recorded> writes() const
    {
        std::vector<ShopifyServer::Recorded> found;
        for (const auto& r : server.requests())
            if (r.method != "GET")
                found.push_back(r);
        return found;
    }

    // Counts the rows of every shop, so a foreign row with the same SKU counts too.
    int mirrorRows(const char* sku)
    {
        return erp().scalar(q("SELECT COUNT(*) FROM ShopImportierteArtikel WHERE ShopifySKU=?"), {q(sku)}).toInt();
    }

    // The column name is spliced into the SQL with arg(); only the fixed names of this file are
    // passed.
    QString mirrorValue(const char* sku, const char* column)
    {
        return erp().scalar(q("SELECT %1 FROM ShopImportierteArtikel WHERE ShopifySKU=?").arg(q(column)), {q(sku)}).toString();
    }

    // Members are built in declaration order. h must exist before ca uses its home folder, and ca
    // before the server takes its certificate and key files.
    Headless h;
    TestCa ca{h.home()};
    ShopifyServer server{kKey, kPassword, kVersion, ca.certFile, ca.keyFile};
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    articles::ArticleExport exporter{h.program.ctx, h.program.log, h.dm(), shops, *h.program.GF};
    // The uploader is given the export's queryExportCSV, which is why the helpers position that
    // dataset before each call.
    ShopifyUpload shopify{h.program.ctx, h.program.log, h.dm().ADOConnection1, shops, exporter.queryExportCSV};
};

} // namespace

// The first upload creates the product, the answer's product enters the mirror, and the next
// upload updates that product and its variant instead of creating a second one.
TEST_F(ShopifyUploadTest, FirstUploadCreatesAndTheNextUpdates)
{
    // The body is compared as one string, so key order, number formatting and an absent key are
    // all checked.
    const struct {
        const char* AN;
        std::string product; // the body's product without "variants"
        std::string variant; // the variant without "id"
    } cases[] = {
        {"A-1",
         R"("title":"Tasse „Kaffee“ ☕","body_html":"Zeile 1<br>Zeile 2","tags":"Alternative:A-2;A-3;")",
         R"("sku":"A-1","price":23.79,"weight":0.124,"barcode":"4006381333931")"},
        {"A-2", R"("title":"Teller","body_html":"Set<br>mit Text","tags":"Alternative:NULL;, Versandklasse:Paket")",
         R"("sku":"A-2","price":5,"weight":2,"barcode":"")"},
        // No gross price: no price 0 goes out.
        {"A-3", R"("title":"Löffel","body_html":"","tags":"Alternative:NULL;")", R"("sku":"A-3","weight":0,"barcode":"")"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(upload(c.AN), QString()) << c.AN << "\n" << h.logLines().join(q("\n")).toStdString();
        const auto sent = writes();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().method, "POST") << c.AN;
        EXPECT_EQ(sent.back().path, kBase + "/products.json") << c.AN;
        EXPECT_EQ(sent.back().contentType, "application/json") << c.AN;
        EXPECT_EQ(sent.back().body, R"({"product":{)" + c.product + R"(,"variants":[{)" + c.variant + "}]}}") << c.AN;
        // Exactly one mirror row per SKU after a create.
        EXPECT_EQ(mirrorRows(c.AN), 1) << c.AN;
    }
    ASSERT_EQ(server.products().size(), 3u);

    // The ERP article changes; the second upload goes to the mirrored product and variant.
    erp().exec(q("UPDATE Artikel SET Artikelueberschrift='Tasse groß', VerkaufspreisBrutto=19.5 WHERE Artikelnummer='A-1'"));
    // The mirror keeps the product id in ShopwareArtikelID and the variant id in
    // ShopArtikelnummer. The update must carry the first in its URL and the second as the
    // variant's "id".
    const QString productId = mirrorValue("A-1", "ShopwareArtikelID");
    const QString variantId = mirrorValue("A-1", "ShopArtikelnummer");
    ASSERT_EQ(upload("A-1"), QString());
    const auto update = writes().back();
    EXPECT_EQ(update.method, "PUT");
    EXPECT_EQ(update.path, kBase + "/products/" + productId.toStdString() + ".json");
    // An update sends every field again, and the variant's id comes before its other keys.
    EXPECT_EQ(update.body, R"({"product":{"title":"Tasse groß","body_html":"Zeile 1<br>Zeile 2","tags":"Alternative:A-2;A-3;",)"
                           R"("variants":[{"id":)"
                               + variantId.toStdString()
                               + R"(,"sku":"A-1","price":19.5,"weight":0.124,"barcode":"4006381333931"}]}})");
    EXPECT_EQ(server.products().size(), 3u);
    EXPECT_EQ(mirrorRows("A-1"), 1);
    // The mirror holds the product as the shop has it now.
    EXPECT_EQ(mirrorValue("A-1", "ShopArtikelueberschrift"), q("Tasse groß"));
    EXPECT_EQ(mirrorValue("A-1", "ShopPrice"), q("19.5"));

    const QStringList log = h.logFrom(q("Prüfe Artikelnummer: A-1"));
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log.at(1), q("Artikel wird aktualisiert: A-1"));
    EXPECT_EQ(log.at(2), QString::fromStdString(update.body));
    EXPECT_EQ(log.at(3), QString::fromStdString(server.origin() + update.path));
}

// Another shop's mirror row carries that shop's ids: the article is created in this shop.
TEST_F(ShopifyUploadTest, OnlyThisShopsMirrorDecidesAboutAnUpdate)
{
    // A row of the other shop with A-2's SKU and foreign ids. Were it taken for this shop's row,
    // the upload would be a PUT to product 444.
    erp().exec(q("INSERT INTO ShopImportierteArtikel (ShopBezeichnung, ShopArtikelnummer, ShopwareArtikelID, ShopifySKU, "
                 "Loeschvormerkung, publizieren) VALUES ('Anders', '555', '444', 'A-2', 0, 0)"));
    ASSERT_EQ(upload("A-2"), QString());
    EXPECT_EQ(writes().back().method, "POST");
    // The foreign row stays, and this shop's create adds its own row.
    EXPECT_EQ(mirrorRows("A-2"), 2);
}

// For each fault, a first upload against an empty mirror and store, then a second one after the
// fault is cleared. Either way exactly one product exists at the end.
TEST_F(ShopifyUploadTest, FailedRequestsAreLoggedAndTheNextUploadCreatesTheProduct)
{
    const struct {
        const char* name;
        std::function<void()> trouble;
        std::vector<std::string> lines; // after the address
        bool done;
    } cases[] = {
        {"refused", [&] { server.failRequest("POST", "/products.json", 403); },
         {"HTTP/1.1 403 Forbidden",
          R"({"errors":"[API] This action requires merchant approval for write_products scope."})", "ResponseCode: 403"},
         false},
        {"server fault", [&] { server.failRequest("POST", "/products.json", 500); },
         {"HTTP/1.1 500 Internal Server Error", R"({"errors":"Internal Server Error"})", "ResponseCode: 500"}, false},
        // A 429 waits as Retry-After asks and sends once more: one product, not two.
        {"too many requests", [&] { server.rateLimit(1, "0"); },
         {"Shop meldet zu viele Anfragen, neuer Versuch in 0 s"}, true},
    };
    for (const auto& c : cases) {
        // Emptying the mirror and the fake's product store makes every case a first upload, so the
        // request is the POST the fault targets.
        erp().exec(q("DELETE FROM ShopImportierteArtikel"));
        server.productStore().clear();
        c.trouble();
        const QString refusal = upload("A-2");
        // The refusal is empty exactly when the product was created; in the 429 case the repeated
        // request created it.
        EXPECT_EQ(refusal.isEmpty(), c.done) << c.name << ": " << refusal.toStdString();
        const QStringList log = h.logFrom(q("Prüfe Artikelnummer: A-2"));
        // Index 4 is the first line after the check line, the announcement, the body and the
        // address. The answer's status line or the wait notice is logged there.
        ASSERT_GE(log.size(), 4 + int(c.lines.size())) << c.name;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(log.at(4 + qsizetype(i)), QString::fromStdString(c.lines[i])) << c.name;
        // A refused create leaves neither a mirror row nor a product.
        EXPECT_EQ(mirrorRows("A-2"), c.done ? 1 : 0) << c.name;
        EXPECT_EQ(server.products().size(), c.done ? 1u : 0u) << c.name;

        server.clearFailures();
        // After a failed first attempt this upload creates the product. After the 429 case it
        // updates the product made before, so no second one appears.
        EXPECT_EQ(upload("A-2"), QString()) << c.name;
        EXPECT_EQ(mirrorRows("A-2"), 1) << c.name;
        EXPECT_EQ(server.products().size(), 1u) << c.name;
    }
}

TEST_F(ShopifyUploadTest, PictureGoesWholeOrNotAtAll)
{
    const QString folder = h.program.ctx.Artikeldateienpfad;
    const QByteArray picture = pngBytes();
    // ASSERT_TRUE here only leaves the lambda, not the test, when a file cannot be opened.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // tasse.png is a real PNG and notiz.png is text under a picture name. The subfolder file has a
    // JPEG start and a non-ASCII name. geheim.png lies one level above the folder, so sending it
    // would show the confinement failing.
    write(folder + q("tasse.png"), picture);
    write(folder + q("notiz.png"), "Bitte Bild nachliefern");
    QDir().mkpath(folder + q("becher"));
    write(folder + q("becher/groß.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4) + picture);
    write(folder + q("../geheim.png"), picture);
    // A picture needs the mirrored product, so A-1 is uploaded first and its product id read from
    // the mirror.
    ASSERT_EQ(upload("A-1"), QString());
    const QString productId = mirrorValue("A-1", "ShopwareArtikelID");

    const struct {
        const char* name;
        QVariant file; // Artikeldatei1
        const char* refusal; // the end of the refusal; empty when the picture goes
    } cases[] = {
        {"picture", q("tasse.png"), ""},
        {"in a subfolder, named the Windows way", q("becher\\groß.jpg"), ""},
        {"missing file", q("fehlt.jpg"), "Bilddatei nicht gefunden: fehlt.jpg"},
        {"no picture", q("notiz.png"), "Bilddatei ist kein Bild (JPEG, PNG, GIF oder WebP): notiz.png"},
        {"outside the folder", q("../geheim.png"), "Bilddatei liegt nicht im Ordner der Artikeldateien: ../geheim.png"},
        {"absolute", folder + q("tasse.png"), "Bilddatei liegt nicht im Ordner der Artikeldateien: "},
        {"a folder", q("becher"), "Bilddatei nicht gefunden: becher"},
        {"no file named", QVariant(), "kein Artikelbild (Artikeldatei1 ist leer)"},
    };
    for (const auto& c : cases) {
        erp().exec(q("UPDATE Artikel SET Artikeldatei1=? WHERE Artikelnummer='A-1'"), {c.file});
        // Counts taken before the call show that a refusal sends nothing and a success adds
        // exactly one image.
        const std::size_t before = server.images().size();
        const std::size_t requests = server.requests().size();
        const QString refusal = uploadPicture("A-1");
        const QStringList log = h.logFrom(q("Prüfe Artikelnummer: A-1"));
        if (*c.refusal) {
            EXPECT_TRUE(refusal.startsWith(q("Artikel A-1: ")) && refusal.contains(q(c.refusal))) << c.name << ": "
                                                                                                  << refusal.toStdString();
            // One clear line, nothing sent.
            EXPECT_EQ(log, (QStringList{q("Prüfe Artikelnummer: A-1"), refusal})) << c.name;
            EXPECT_EQ(server.requests().size(), requests) << c.name;
            continue;
        }
        ASSERT_EQ(refusal, QString()) << c.name << ": " << log.join(q("\n")).toStdString();
        ASSERT_EQ(server.images().size(), before + 1) << c.name;
        const ShopifyServer::Image got = server.images().back();
        EXPECT_EQ(QString::number(got.productId), productId) << c.name;
        // The server gets the name as stored in Artikeldatei1, backslash included.
        EXPECT_EQ(QString::fromStdString(got.filename), c.file.toString()) << c.name;
        // pathInside turns the Windows separator into a folder step, so the subfolder case reads
        // becher/groß.jpg for the reference bytes.
        QFile sent(files::pathInside(folder, c.file.toString()));
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        EXPECT_EQ(QByteArray::fromStdString(got.bytes), sent.readAll()) << c.name;
        const auto request = server.requests().back();
        EXPECT_EQ(request.path, kBase + "/products/" + productId.toStdString() + "/images.json") << c.name;
        // The picture goes inside a JSON body that begins with the image's attachment key.
        EXPECT_EQ(request.body.rfind(R"({"image":{"attachment":")", 0), 0u) << c.name;
        EXPECT_EQ(log.value(2), QString::fromStdString(server.origin() + request.path)) << c.name;
    }
}

TEST_F(ShopifyUploadTest, NoPictureWithoutExactlyOneMirrorRowOrOnAnotherKindOfShop)
{
    const QString folder = h.program.ctx.Artikeldateienpfad;
    QFile f(folder + q("tasse.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes());
    f.close();

    // Not uploaded yet: no row.
    EXPECT_EQ(uploadPicture("A-1"), q("Artikel A-1: in shopify nicht vorhanden; bitte zuerst den Artikel hochladen"));
    // Two variants of this shop with the article's number.
    erp().exec(q("INSERT INTO ShopImportierteArtikel (ShopBezeichnung, ShopArtikelnummer, ShopwareArtikelID, ShopifySKU, "
                 "Loeschvormerkung, publizieren) VALUES (?, '11', '1', 'A-1', 0, 0), (?, '12', '1', 'A-1', 0, 0)"),
               {q(kShop), q(kShop)});
    // With two rows of this shop the picture is refused, not attached to product 1.
    EXPECT_EQ(uploadPicture("A-1"), q("Artikel A-1: in shopify mehrfach vorhanden; das Bild wird nicht hochgeladen"));
    // No request during the whole test so far: both refusals came from the mirror alone.
    EXPECT_TRUE(server.requests().empty());

    // A shop of another kind gets neither product nor picture.
    selectShop(q("Anders"));
    for (const auto& run : {&ShopifyUpload::ShopifyApiArtikelAktualisieren, &ShopifyUpload::ShopifyApiArtikelBildAktualisieren}) {
        current("A-1");
        EXPECT_EQ((shopify.*run)(q("A-1")), q("Sie haben keinen shopify-shop ausgewählt"));
        EXPECT_EQ(h.logFrom(q("Sie haben")), QStringList{q("Sie haben keinen shopify-shop ausgewählt")});
    }
    EXPECT_TRUE(server.requests().empty());
}

// pathInside yields the absolute path inside the folder or an empty string. Backslashes count as
// separators and '..' steps are resolved first (becher/../tasse.png is tasse.png). A name that
// leaves the folder, is absolute, has a drive letter, or is '.', '..' or empty gives "".
TEST(ShopifyUploadPaths, PictureNamesStayInsideTheFolder)
{
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"tasse.png", "/daten/articlefiles/tasse.png"},
        {"becher\\groß.jpg", "/daten/articlefiles/becher/groß.jpg"},
        {"becher/../tasse.png", "/daten/articlefiles/tasse.png"},
        {"../tasse.png", ""},
        {"..\\..\\etc\\passwd", ""},
        {"becher/../../tasse.png", ""},
        {"/etc/passwd", ""},
        {"C:\\Bilder\\tasse.png", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::pathInside(q("/daten/articlefiles/"), q(c.name)), q(c.path)) << c.name;
}

// The two entries of the export grid's menu: the selected rows in turn, or the current row.
TEST(ShopifyUploadMenu, SelectedRowsInTurnARefusalIsShownAndTheNextRowGoesOn)
{
    // The full program, since the menu entries live in the grid of the exchange window.
    Harness h;
    h.start();
    const TestCa ca(h.home());
    ShopifyServer server(kKey, kPassword, kVersion, ca.certFile, ca.keyFile);
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(q("INSERT INTO Artikel (Artikelnummer, Artikelueberschrift, VerkaufspreisBrutto, ShopQuelle, ArtikelSet) "
               "VALUES ('A-1', 'Becher', 10, 1, 0), ('A-2', 'Teller', 5, 1, 0), ('A-3', 'Löffel', 2, 1, 0)"));
    erp.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, ApiUserName, "
               "ApiPassword, Shop_ApiVersion) VALUES ('Laden', 'shopify', ?, ?, ?, ?)"),
             {server.host(), q(kKey), q(kPassword), q(kVersion)});
    QStringList messages;
    // Collects the texts ShowMessage would show, for the assertions below.
    h.program.Windows->ShowMessage = [&messages](const QString& m) { messages << m; };
    h.form().ActOnlineShopsExecute();
    TDatenaustauschOnlineShops& window = *h.program.DatenaustauschOnlineShops;
    window.findChild<QTabWidget*>(q("AdvPageControl1"))->setCurrentIndex(int(Seite::ExportArtikel));
    auto* grid = window.findChild<grid::DataGrid*>(q("wwDBGrid4"));
    ASSERT_NE(grid, nullptr);
    DataSet& ds = grid->dataSet();
    const auto entry = [&](const char* name) {
        QAction* a = grid->findChild<QAction*>(q(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    // Moves the grid's dataset to the article and returns the row's index, used both to make a row
    // current and to select it.
    const auto row = [&ds](const char* AN) {
        EXPECT_TRUE(ds.locate(q("Artikelnummer"), q(AN)));
        return ds.currentRow();
    };

    // Nothing selected: the current row.
    row("A-2");
    entry("Artikelinshopifyhochladen1")->trigger();
    // One product: only the current row A-2 went out.
    ASSERT_EQ(server.products().size(), 1u) << h.logLines().join(q("\n")).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(q("\n")).toStdString();

    // A-2 is mirrored now; the shop refuses its update, A-1 and A-3 are created all the same.
    const QString productId = erp.scalar(q("SELECT ShopwareArtikelID FROM ShopImportierteArtikel WHERE ShopifySKU='A-2'")).toString();
    // A-2 is mirrored, so its next upload is a PUT to this product, which now answers 403.
    server.failRequest("PUT", "/products/" + productId.toStdString() + ".json", 403);
    entry("Mehrfachauswahlaktivieren1")->setChecked(true);
    for (const char* AN : {"A-1", "A-2", "A-3"})
        grid->selectionModel()->select(grid->model()->index(row(AN), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    entry("Artikelinshopifyhochladen1")->trigger();
    // A-1 and A-3 were created despite A-2's refusal, and the selection is cleared after the run.
    EXPECT_EQ(server.products().size(), 3u);
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
    // Refusals are gathered into one message after the run, headed 'Nicht hochgeladen:'.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), q("Nicht hochgeladen:\nArtikel A-2: der Shop antwortet HTTP/1.1 403 Forbidden"));
    const QStringList log = h.logFrom(q("Prüfe Artikelnummer: A-2"));
    ASSERT_GE(log.size(), 8);
    EXPECT_EQ(log.mid(4, 3), (QStringList{q("HTTP/1.1 403 Forbidden"),
                                          q(R"({"errors":"[API] This action requires merchant approval for write_products scope."})"),
                                          q("ResponseCode: 403")}));
    EXPECT_EQ(log.at(7), q("Prüfe Artikelnummer: A-3"));

    // The picture entry: a missing picture is told, nothing is sent.
    messages.clear();
    const std::size_t requests = server.requests().size();
    row("A-1");
    entry("Artikelbildinshopifyhochladen1")->trigger();
    EXPECT_EQ(messages, QStringList{q("Nicht hochgeladen:\nArtikel A-1: kein Artikelbild (Artikeldatei1 ist leer)")});
    EXPECT_EQ(server.requests().size(), requests);

    // Chosen again while an upload runs (the shop asks it to wait once, and the window works
    // meanwhile): refused and told, the first upload goes on.
    messages.clear();
    row("A-3");
    // The next request gets one 429 asking for no wait. singleShot(0) fires while the first upload
    // waits, so the second trigger lands during that upload.
    server.rateLimit(1, "0");
    QTimer::singleShot(0, grid, [&] { entry("Artikelinshopifyhochladen1")->trigger(); });
    entry("Artikelinshopifyhochladen1")->trigger();
    EXPECT_EQ(messages, QStringList{q("Es läuft bereits ein Hochladen zu shopify")});
    // Two requests: the one answered 429 and its repetition. The refused second trigger sent
    // nothing.
    EXPECT_EQ(server.requests().size(), requests + 2);
    const QString log2 = h.logLines().join(q("\n"));
    EXPECT_FALSE(log2.contains(q(kKey)));
    EXPECT_FALSE(log2.contains(q(kPassword)));
}
