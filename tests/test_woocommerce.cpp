/*
 * Tests the WooCommerce order import and the transaction-id back-fill against BridgePeer, a fake
 * that answers SQL statements sent through the shop's bridge script. The fixture creates a peer
 * with orders 1002 and 1003 and a shop row with a padded table prefix and a shipping article
 * number. The import reads items after the stored resume item id. It then fetches each order's
 * postmeta and post once, each item's itemmeta, and each product and variation once per run. It
 * writes AuftragImport rows, stores the new resume id and keeps CSV copies of the answers. The
 * tests check cells, the statements sent, log lines, the handling of failures per order and per
 * run, and the dispatcher that runs back-fill then import.
 */
#include "support/BridgeShopTest.h"

#include "exchange/shops/woocommerce/WooCommerceImport.h"
#include "support/ModalBoxes.h"
#include "ui/exchange/ExchangeWindow.h"

#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <set>

// Lets gtest show QString values as quoted text in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace bridgetest;
using Failure = BridgePeer::Failure;
using Meta = BridgePeer::Meta;

// The shop kind and the shop name joined by a slash, as the start and end log lines show them.
const QString kKind = q("WordPressWooCommerce/Müller's Laden");

// Every listed order gets its items, whose ids are the order id with a digit appended, for example
// 10021 to 10025 for order 1002.
std::unique_ptr<BridgePeer> wooPeer(std::initializer_list<int> orders)
{
    auto peer = std::make_unique<BridgePeer>(kUser, kPassword);
    peer->createWooCommerce();
    for (int id : orders)
        peer->addWooOrder(id);
    return peer;
}

class WooCommerceTest : public BridgeShopTest {
protected:
    void SetUp() override
    {
        // The prefix " wp_\t" has blanks around it, yet every statement uses "wp_", so the prefix
        // is trimmed before use.
        BridgeShopTest::SetUp();
        peer = wooPeer({1002, 1003});
        addShop("WordPressWooCommerce", "/zezezudivuvA5.php", 0);
        setting("ShopTabellenPraefix", q(" wp_\t"));
        setting("ShopArtikelnummerVersandkosten", q("VERSAND"));
    }

    void setting(const char* column, const QVariant& value)
    {
        // The update has no WHERE, so it applies to every row; the fixture has only one. The shop
        // is selected again so the importer reads the new value.
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET %1=?").arg(q(column)), {value});
        selectShop();
    }

    // Gross prices are one line of Sonstige_Einstellungen; empty text reads as the default, net
    // prices.
    void grossPrices(bool on) { setting("Sonstige_Einstellungen", on ? q("PreiseSindBrutto|1\r\n") : QString()); }

    // Both steps, as the dispatcher runs them.
    void importBoth()
    {
        // The back-fill runs before the import, in the same order as the dispatcher.
        backFill.importTidWoocommerce();
        importer.importwoocommerce();
    }

    QStringList requestsFrom(int first) const { return statements().mid(first); }

    // Importer and back-fill share the fixture's context, log, connection, shop, order, assignment
    // and option objects.
    woocommerce::WooCommerceImport importer{h.program.ctx, h.program.log, erp(), shops, orders, assignment, options, {}};
    woocommerce::WooCommerceBackFill backFill{h.program.ctx, h.program.log, erp(), shops, orders, assignment, options};
};

TEST_F(WooCommerceTest, ItemsBecomeRowsWithTheirOrderPostAndProductNumbers)
{
    erp().exec(q("INSERT INTO ShopZB (ShopBezeichnung, ShopZahlungArt, VelmoZB, MitTransaktionsId) VALUES (?, 'paypal', 7, 0)"),
               {shop});
    // A known email address gives the order's rows customer number 10042.
    erp().exec(q("INSERT INTO emailadressen (Email, Kundennummer) VALUES ('j.mueller@example.org', '10042')"));
    setting("DefaultZahlungsbedingung", 2);
    importBoth();

    // Three rows per order. The tax and coupon items, ids 4 and 5 of each order, are not written.
    EXPECT_EQ(column("ShopItemID"),
              (QStringList{q("10021"), q("10022"), q("10023"), q("10031"), q("10032"), q("10033")}));
    // The date goes into ShopDatum at midnight. The time of day goes into ShopUhrzeit on the day
    // 1899-12-30.
    const Cells germany{{"OrderID", "1002"}, {"ShopOrderNummer", "1002"}, {"ShopVorname", "Jürgen"},
                        {"ShopNachname", "Müller"}, {"ShopFirma", ""}, {"ShopStrasse", "Kaufingerstraße 5"},
                        {"ShopOrt", "München"}, {"ShopPostleitzahl", "80331"}, {"ShopLaenderkuerzel", "DE"},
                        {"ShopTelefon", "089 123456"}, {"ShopEmail", "j.mueller@example.org"}, {"ShopWaehrung", "EUR"},
                        {"ShopZahlungArt", "paypal"}, {"TransaktionscodeZahlung", "8XK1002PAY"}, {"OrderVelmoZB", "7"},
                        {"ShopDatum", "2026-12-04 00:00:00"}, {"ShopUhrzeit", "1899-12-30 08:09:42"},
                        {"ShopLieferOrt", "München"}, {"Kundennummer", "10042"}};
    for (const char* item : {"10021", "10022", "10023"})
        expectCells(q(item), germany);
    // 11.9 is line total plus tax per piece, (20 + 3.80) / 2.
    expectCells(q("10021"), {{"ShopArtikelbeschreibung", "Tasse „Größe L“"}, {"ShopArtikelnummer", "TS-501"},
                             {"ShopOrderProductsID", "501"}, {"ShopOrderVariationID", "0"}, {"ShopAnzahl", "2"},
                             {"ShopEinzelpreis", "11.9"}});
    expectCells(q("10022"), {{"ShopArtikelnummer", "HOODIE-M-BLAU"}, {"ShopOrderProductsID", "600"},
                             {"ShopOrderVariationID", "601"}, {"ShopAnzahl", "1"}, {"ShopEinzelpreis", "47.48"}});
    // The shipping item gets the shop's shipping article number, VERSAND.
    expectCells(q("10023"), {{"ShopArtikelbeschreibung", "DHL Paket"}, {"ShopArtikelnummer", "VERSAND"},
                             {"ShopAnzahl", "1"}, {"ShopEinzelpreis", "5"}});
    // Order 1003 has a separate delivery address, and its email is not known, so Kundennummer
    // stays empty.
    expectCells(q("10031"), {{"ShopVorname", "Seán"}, {"ShopNachname", "O'Brien"},
                             {"ShopFirma", "Ó Briain \"Handel\"; Wien"}, {"ShopAdresszeile2", "Stiege 2"},
                             {"ShopLaenderkuerzel", "AT"}, {"ShopLieferVorname", "Zoë"}, {"ShopLieferOrt", "Zürich"},
                             {"ShopLieferPLZ", "8001"}, {"ShopLieferLaenderkuerzel", "CH"}, {"ShopZahlungArt", "bacs"},
                             {"TransaktionscodeZahlung", ""}, {"OrderVelmoZB", "2"}, {"Kundennummer", ""},
                             {"ShopDatum", "2026-12-05 00:00:00"}, {"ShopArtikelnummer", "TS-501"}});

    // The coupon of 1003 is the last item read; the tax items never count.
    EXPECT_EQ(resume(), 10035);
    const QStringList log = importLog();
    // Each item is logged as id, type, price with a decimal comma, and the parent of a chained
    // item.
    EXPECT_EQ(log.filter(QRegularExpression(q("^(item|AbOrder|Abgeschlossen)"))),
              (QStringList{q("item: 10021/line_item/11,9/"), q("item: 10022/line_item/47,48/"),
                           q("item: 10023/shipping/5/"), q("item: 10031/line_item/11,9/"),
                           q("item: 10032/line_item/47,48/"), q("item: 10033/shipping/5/"),
                           q("AbOrderItemId gesetzt auf: 10035"), q("Abgeschlossen Import ") + kKind}));
    EXPECT_EQ(log.first(), q("Starte Import ") + kKind);

    // Per order its meta and post once; per product and variation once in the run; one connection.
    EXPECT_EQ(statements(),
              (QStringList{q("SELECT * FROM wp_woocommerce_order_items WHERE order_item_id>0 order by order_item_id"),
                           q("SELECT * FROM wp_postmeta WHERE post_id=1002 ORDER BY meta_id"),
                           q("SELECT * FROM wp_posts WHERE id=1002"),
                           q("SELECT * FROM wp_woocommerce_order_itemmeta WHERE order_item_id=10021 ORDER BY meta_id"),
                           q("SELECT * FROM wp_postmeta WHERE post_id=501 ORDER BY meta_id"),
                           q("SELECT * FROM wp_woocommerce_order_itemmeta WHERE order_item_id=10022 ORDER BY meta_id"),
                           q("SELECT * FROM wp_postmeta WHERE post_id=600 ORDER BY meta_id"),
                           q("SELECT * FROM wp_postmeta WHERE post_id=601 ORDER BY meta_id"),
                           q("SELECT * FROM wp_woocommerce_order_itemmeta WHERE order_item_id=10023 ORDER BY meta_id"),
                           q("SELECT * FROM wp_postmeta WHERE post_id=1003 ORDER BY meta_id"),
                           q("SELECT * FROM wp_posts WHERE id=1003"),
                           q("SELECT * FROM wp_woocommerce_order_itemmeta WHERE order_item_id=10031 ORDER BY meta_id"),
                           q("SELECT * FROM wp_woocommerce_order_itemmeta WHERE order_item_id=10032 ORDER BY meta_id"),
                           q("SELECT * FROM wp_woocommerce_order_itemmeta WHERE order_item_id=10033 ORDER BY meta_id")}));
    // Every request is a POST with formItem "0" and no v7 parameter. All of them come from one
    // remote port, so they share one connection.
    std::set<int> connections;
    for (const auto& r : peer->requests()) {
        connections.insert(r.remotePort);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.formItem, "0");
        EXPECT_EQ(r.params.count("v7"), 0u);
    }
    EXPECT_EQ(connections.size(), 1u);

    // Copies are semicolon-separated CSV, with quotes inside a field doubled.
    EXPECT_TRUE(copy(q("woocommerce/orderitems.csv")).startsWith(q("order_item_id;order_item_name;order_item_type;order_id")));
    EXPECT_TRUE(copy(q("woocommerce/order1003.csv")).contains(q("\"Ó Briain \"\"Handel\"\"; Wien\"")));
    EXPECT_TRUE(copy(q("woocommerce/post1002.csv")).contains(q("2026-12-04 08:09:42")));
    EXPECT_TRUE(copy(q("woocommerce/orderitem10022.csv")).contains(q("_line_tax_data")));
    EXPECT_TRUE(copy(q("woocommerce/produkt501.csv")).contains(q("TS-501")));
    EXPECT_TRUE(copy(q("woocommerce/variation601.csv")).contains(q("HOODIE-M-BLAU")));
    EXPECT_EQ(grid.rows(), 12); // assignment row, header, ten items

    // Again: nothing new, nothing doubled; the resume line is written all the same.
    const int before = peer->requestCount();
    importer.importwoocommerce();
    EXPECT_EQ(peer->requestCount(), before + 1);
    EXPECT_EQ(column("ShopItemID").size(), 6);
    EXPECT_TRUE(importLog().contains(q("AbOrderItemId gesetzt auf: 10035")));
}

// The unit price from the item's meta lines, as the shop's price setting asks.
TEST_F(WooCommerceTest, UnitPricesFollowTheMetaLinesAndThePriceSetting)
{
    const struct {
        const char* name;
        const char* type;
        std::vector<Meta> metas;
        bool gross;
        double quantity;
        double price;
        const char* sku;
    } cases[] = {
        {"net: tax added", "line_item", {{"_qty", "2"}, {"_line_total", "20.00"}, {"_line_tax", "3.80"}}, false, 2, 11.9, ""},
        {"gross: tax not added", "line_item", {{"_qty", "2"}, {"_line_total", "20.00"}, {"_line_tax", "3.80"}}, true, 2, 10, ""},
        {"tax before total, net", "line_item", {{"_qty", "2"}, {"_line_tax", "3.80"}, {"_line_total", "20.00"}}, false, 2, 10, ""},
        {"tax before total, gross", "line_item", {{"_qty", "2"}, {"_line_tax", "3.80"}, {"_line_total", "20.00"}}, true, 2, 10, ""},
        {"quantity 2.0, tax with comma", "line_item", {{"_qty", "2.0"}, {"_line_total", "20.00"}, {"_line_tax", "3,80"}}, false, 2, 11.9, ""},
        {"quantity 2,5, total with comma", "line_item", {{"_qty", "2,5"}, {"_line_total", "25,00"}, {"_line_tax", "0"}}, false, 2.5, 10, ""},
        {"NULL tax", "line_item", {{"_qty", "4"}, {"_line_total", "10"}, {"_line_tax", std::nullopt}}, false, 4, 2.5, ""},
        {"no quantity: the line total stays", "line_item", {{"_line_total", "20.00"}, {"_line_tax", "3.80"}}, false, 0, 23.8, ""},
        {"shipping: cost and tax, gross", "shipping", {{"cost", "4.20"}, {"total_tax", "0.80"}}, false, 1, 5, "VERSAND"},
        {"shipping whatever the setting", "shipping", {{"cost", "4.20"}, {"total_tax", "0.80"}}, true, 1, 5, "VERSAND"},
        {"shipping free", "shipping", {{"cost", "0"}, {"total_tax", "0.80"}, {"method_id", "free_shipping"}}, false, 1, 0, "VERSAND"},
        {"shipping without meta lines", "shipping", {}, false, 0, 0, ""},
    };
    // Traces: net (20 + 3.80) / 2 = 11.9, and gross 20 / 2 = 10. A tax line read before the total
    // is dropped, giving 10 in both modes. NULL tax counts as 0, so 10 / 4 = 2.5. Without a
    // quantity, the line total plus tax stays: 23.8 with quantity 0.
    for (const auto& c : cases) {
        auto next = std::make_unique<BridgePeer>(kUser, kPassword);
        next->createWooCommerce();
        // The order needs at least its billing last name in postmeta.
        next->addWooMeta(2001, {{"_billing_last_name", "Kunde"}});
        next->addWooItem(2001, 20011, "Position", c.type, c.metas);
        restart(std::move(next), 0);
        // Shipping is cost plus tax, 4.20 + 0.80 = 5, whatever the price setting. free_shipping
        // gives 0 although it carries tax, and shipping without meta lines has quantity 0 and no
        // article number.
        grossPrices(c.gross);
        importer.importwoocommerce();

        ASSERT_EQ(column("ShopItemID"), QStringList{q("20011")}) << c.name;
        EXPECT_DOUBLE_EQ(erp().scalar(q("SELECT ShopAnzahl FROM AuftragImport")).toDouble(), c.quantity) << c.name;
        EXPECT_NEAR(erp().scalar(q("SELECT ShopEinzelpreis FROM AuftragImport")).toDouble(), c.price, 1e-9) << c.name;
        expectCells(q("20011"), {{"ShopArtikelnummer", c.sku}});
    }
}

// Where the article number comes from, and which product and variation requests that costs.
TEST_F(WooCommerceTest, TheArticleNumberComesFromVariationItemOrProduct)
{
    const struct {
        const char* name;
        std::vector<Meta> metas;
        const char* sku;
        QStringList posts; // postmeta requests after the order's own
    } cases[] = {
        {"product", {{"_product_id", "501"}, {"_variation_id", "0"}}, "TS-501", {q("501")}},
        {"item's own number, no product asked", {{"_product_id", "501"}, {"_sku", "EIGEN-1"}}, "EIGEN-1", {}},
        {"variation over the item's number",
         {{"_product_id", "600"}, {"_variation_id", "601"}, {"_sku", "EIGEN-1"}}, "HOODIE-M-BLAU", {q("601")}},
        {"variation over the product's", {{"_product_id", "600"}, {"_variation_id", "601"}}, "HOODIE-M-BLAU",
         {q("600"), q("601")}},
        {"deleted product", {{"_product_id", "999"}, {"_variation_id", ""}}, "", {q("999")}},
        {"no product", {{"_qty", "1"}}, "", {}},
    };
    // The item's own _sku avoids the product request. A variation's number wins over both the
    // item's and the product's. A deleted product and an empty variation id leave the number
    // empty.
    for (const auto& c : cases) {
        auto next = std::make_unique<BridgePeer>(kUser, kPassword);
        next->createWooCommerce();
        next->addWooItem(2001, 20011, "Position", "line_item", c.metas);
        restart(std::move(next), 0);
        importer.importwoocommerce();

        expectCells(q("20011"), {{"ShopArtikelnummer", c.sku}});
        QStringList posts;
        for (const QString& s : statements().filter(q("wp_postmeta WHERE post_id=")))
            posts.append(s.section(q("post_id="), 1).section(QLatin1Char(' '), 0, 0));
        // The first postmeta statement is the order's own (post 2001) and is skipped.
        EXPECT_EQ(posts.mid(1), c.posts) << c.name;
    }
}

// Which items are taken, and how far the resume number moves.
TEST_F(WooCommerceTest, TaxFeeCouponChainedAndKnownItemsAndTheResumeNumber)
{
    const struct {
        const char* name;
        std::vector<std::pair<int, const char*>> items; // of order 3001
        std::vector<int> known;
        QStringList written;
        qint64 resume;
    } cases[] = {
        {"header only", {}, {}, {}, 500},
        {"a tax item last does not move it", {{501, "line_item"}, {502, "tax"}}, {}, {q("501")}, 501},
        {"fee and coupon move it", {{501, "line_item"}, {502, "fee"}, {503, "coupon"}}, {}, {q("501")}, 503},
        {"a known item does not move it by itself", {{501, "line_item"}, {502, "tax"}}, {501}, {q("501")}, 500},
        {"a later item moves past a known one", {{501, "line_item"}, {502, "line_item"}}, {501}, {q("501"), q("502")}, 502},
        {"a chained component moves it, written nowhere", {{501, "line_item"}, {502, "chained"}}, {}, {q("501")}, 502},
    };
    // The resume number starts at 500. It moves only as far as the last item taken into account: a
    // written item, fee, coupon or chained component.
    for (const auto& c : cases) {
        auto next = std::make_unique<BridgePeer>(kUser, kPassword);
        next->createWooCommerce();
        for (const auto& [id, type] : c.items) {
            const bool chained = std::string(type) == "chained";
            next->addWooItem(3001, id, "Position", chained ? "line_item" : type,
                             chained ? std::vector<Meta>{{"_qty", "1"}, {"_chained_product_of", "501"}}
                                     : std::vector<Meta>{{"_qty", "1"}, {"_line_total", "5"}});
        }
        restart(std::move(next), 500);
        for (int id : c.known)
            erp().exec(q("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopItemID) VALUES (?, ?, '3001', ?)"),
                       {QString::number(id), shop, QString::number(id)});
        importer.importwoocommerce();

        EXPECT_EQ(column("ShopItemID"), c.written) << c.name;
        EXPECT_EQ(resume(), c.resume) << c.name;
        EXPECT_TRUE(importLog().contains(q("AbOrderItemId gesetzt auf: ") + QString::number(c.resume))) << c.name;
    }
    // The chained component is logged with its parent 501, though no row is written for it.
    EXPECT_TRUE(importLog().contains(q("item: 502/line_item/0/501")));
}

// Dates are read from their positions whatever the locale; texts are cut to their columns.
TEST_F(WooCommerceTest, PostDatesInAnyLocaleAndTextsCutToTheirColumns)
{
    const struct {
        QLocale locale;
        const char* postDate;
        const char* datum;
        const char* uhrzeit;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "2024-05-17 08:09:10", "2024-05-17 00:00:00", "1899-12-30 08:09:10"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2024-05-17 08:09:10", "2024-05-17 00:00:00", "1899-12-30 08:09:10"},
        {QLocale::c(), " 2024-05-17 23:59:59 ", "2024-05-17 00:00:00", "1899-12-30 23:59:59"},
        {QLocale(QLocale::German, QLocale::Germany), "0000-00-00 00:00:00", "", "1899-12-30 00:00:00"},
    };
    const QLocale before;
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        // The post date is read by position, so it comes out the same whatever the locale. Blanks
        // around it are trimmed, and the zero date gives an empty ShopDatum with midnight.
        restart(wooPeer({1002}), 0);
        peer->exec(std::string("UPDATE wp_posts SET post_date='") + c.postDate + "' WHERE ID=1002;"
                   "UPDATE wp_postmeta SET meta_value='SW1A 1AA' WHERE post_id=1002 AND meta_key='_billing_postcode';"
                   "UPDATE wp_postmeta SET meta_value='" + std::string(45, 'p') + "' WHERE post_id=1002 AND "
                   "meta_key='_payment_method';");
        importer.importwoocommerce();

        // "SW1A 1AA" is cut to a width of 6 and a payment method of 45 characters to 40.
        expectCells(q("10021"), {{"ShopDatum", c.datum}, {"ShopUhrzeit", c.uhrzeit}, {"ShopPostleitzahl", "SW1A 1"},
                                 {"ShopZahlungArt", std::string(40, 'p').c_str()}});
    }
    QLocale::setDefault(before);
}

// An order that cannot be read whole writes nothing, is logged with its id and holds the resume
// number before its first item; the orders around it are written.
TEST_F(WooCommerceTest, AnOrderThatCannotBeReadWholeIsLeftOutAndHoldsTheResumeNumber)
{
    const auto meta = [](const char* item, const char* key, const char* value) {
        return std::string("UPDATE wp_woocommerce_order_itemmeta SET meta_value='") + value + "' WHERE order_item_id="
            + item + " AND meta_key='" + key + "'";
    };
    const struct {
        const char* name;
        std::function<void(BridgePeer&)> setup;
        const char* reason;
    } cases[] = {
        {"order meta 500", [](BridgePeer& p) { p.failStatement(Failure::Status500, "post_id=1003 "); },
         "Order-Metadaten: keine Antwort vom Shop"},
        {"post an HTML login page", [](BridgePeer& p) { p.failStatement(Failure::LoginPage, "wp_posts WHERE id=1003"); },
         "Post: Antwort ist eine HTML-Seite"},
        {"item meta cut off as the script dies",
         [](BridgePeer& p) { p.failStatement(Failure::Truncated, "order_item_id=10032 "); },
         "Metadaten der Position 10032: Antwort ist unvollständig"},
        {"product meta with a PHP warning",
         [&](BridgePeer& p) {
             // Points the item at product 777, so the failure hits the product request.
             p.exec(meta("10031", "_product_id", "777"));
             p.failStatement(Failure::PhpError, "post_id=777 ");
         },
         "Produkt 777: Antwort enthält eine PHP-Meldung"},
        {"quantity that is no number", [&](BridgePeer& p) { p.exec(meta("10031", "_qty", "zwei")); },
         "Ungültige Zahl für _qty: zwei"},
        {"line total that is no number", [&](BridgePeer& p) { p.exec(meta("10032", "_line_total", "n/a")); },
         "Ungültige Zahl für _line_total: n/a"},
        {"shipping cost that is no number", [&](BridgePeer& p) { p.exec(meta("10033", "cost", "4.20 EUR")); },
         "Ungültige Zahl für cost: 4.20 EUR"},
        {"product id that is no number", [&](BridgePeer& p) { p.exec(meta("10031", "_product_id", "501 OR 1=1")); },
         "Ungültige ID: 501 OR 1=1"},
        {"variation id that is a path", [&](BridgePeer& p) { p.exec(meta("10032", "_variation_id", "../601")); },
         "Ungültige ID: ../601"},
    };
    // Each case breaks one part of order 1003, through a failing answer or a value that is not a
    // number or not digits.
    for (const auto& c : cases) {
        auto next = wooPeer({1002, 1003, 1004});
        c.setup(*next);
        restart(std::move(next), 10000);
        importer.importwoocommerce();

        // Orders 1002 and 1004 are still written in full, and 1003 writes no row at all.
        EXPECT_EQ(column("OrderID"), (QStringList{q("1002"), q("1002"), q("1002"), q("1004"), q("1004"), q("1004")}))
            << c.name;
        // 10025 is the last item before 1003's first, so the next run asks for 1003 again.
        EXPECT_EQ(resume(), 10025) << c.name;
        expectRefused("1003", c.reason, c.name);
        // The run still reaches its completion line.
        EXPECT_EQ(importLog().last(), q("Abgeschlossen Import ") + kKind) << c.name;
    }
}

TEST_F(WooCommerceTest, TheNextRunWritesTheOrderThatFailedOnceAndDoublesNothing)
{
    restart(wooPeer({1002, 1003, 1004}), 10000);
    // Only 1003's third item meta fails, so resume stops at 10025 while 1002 and 1004 are written.
    peer->failStatement(Failure::Status500, "order_item_id=10033 ");
    importer.importwoocommerce();
    ASSERT_EQ(resume(), 10025);
    ASSERT_EQ(column("ShopItemID").size(), 6);

    peer->failStatement(Failure::None, "order_item_id=10033 ");
    const int before = peer->requestCount();
    importer.importwoocommerce();
    EXPECT_EQ(column("ShopItemID"), (QStringList{q("10021"), q("10022"), q("10023"), q("10031"), q("10032"), q("10033"),
                                                 q("10041"), q("10042"), q("10043")}));
    EXPECT_EQ(resume(), 10045);
    // The items, then order 1003 alone (products and variation asked again in the new run).
    EXPECT_EQ(requestsFrom(before).size(), 1 + 2 + 3 + 3);
    EXPECT_EQ(requestsFrom(before).first(),
              q("SELECT * FROM wp_woocommerce_order_items WHERE order_item_id>10025 order by order_item_id"));
}

// An items answer that cannot be read, or a prefix that may not go into a statement: one line
// saying why, nothing written, the closing steps as always.
TEST_F(WooCommerceTest, AnItemsAnswerThatIsNoTableWritesNothing)
{
    const struct {
        const char* name;
        std::function<void(BridgePeer&)> setup;
        const char* prefix;
        const char* line;
        int requests;
    } cases[] = {
        {"HTML error page", [](BridgePeer& p) { p.fail(Failure::Status500, "wp_woocommerce_order_items"); }, "wp_",
         "Import Müller's Laden abgebrochen: Positionen: keine Antwort vom Shop", 1},
        {"login page", [](BridgePeer& p) { p.fail(Failure::LoginPage, "wp_woocommerce_order_items"); }, "wp_",
         "Import Müller's Laden abgebrochen: Positionen: Antwort ist eine HTML-Seite", 1},
        {"PHP warning", [](BridgePeer& p) { p.fail(Failure::PhpError, "wp_woocommerce_order_items"); }, "wp_",
         "Import Müller's Laden abgebrochen: Positionen: Antwort enthält eine PHP-Meldung", 1},
        {"empty", [](BridgePeer& p) { p.fail(Failure::Empty, "wp_woocommerce_order_items"); }, "wp_",
         "Import Müller's Laden abgebrochen: Positionen: Antwort ist leer", 1},
        {"prefix with SQL", [](BridgePeer&) {}, "wp_ x; DROP TABLE wp_posts; --",
         "Import Müller's Laden abgebrochen: ShopTabellenPraefix enthält andere Zeichen als A-Z, a-z, 0-9 und _", 0},
    };
    // A failed items answer writes nothing, and the resume number stays at 100. A prefix with
    // disallowed characters is refused before any request, hence 0.
    for (const auto& c : cases) {
        auto next = wooPeer({1002});
        c.setup(*next);
        restart(std::move(next), 100);
        setting("ShopTabellenPraefix", q(c.prefix));
        importer.importwoocommerce();

        EXPECT_TRUE(column("ShopItemID").isEmpty()) << c.name;
        EXPECT_EQ(resume(), 100) << c.name;
        EXPECT_EQ(peer->requestCount(), c.requests) << c.name;
        // WebPost-Error lines are left out. The rest is the start line, the reason, the resume
        // line and the completion line.
        const QStringList log = importLog().filter(QRegularExpression(q("^(?!WebPost-Error)")));
        ASSERT_EQ(log.size(), 4) << log.join(q("\n")).toStdString();
        // Only the start of the reason is fixed; more text may follow it.
        EXPECT_TRUE(log.at(1).startsWith(q(c.line))) << log.at(1).toStdString();
        EXPECT_EQ(log.mid(2), (QStringList{q("AbOrderItemId gesetzt auf: 100"), q("Abgeschlossen Import ") + kKind}));
    }
}

// ---- payment back-fill

TEST_F(WooCommerceTest, TheBackFillRefreshesRecentRowsWithoutTransactionIdAndLogsARowThatFails)
{
    // Order 1005's postmeta fails; this is row C.
    restart(wooPeer({1002, 1003, 1005}), 0);
    peer->failStatement(Failure::Status500, "post_id=1005 ");
    const QDateTime now = h.clock.now();
    const struct {
        const char* id;
        const char* order;
        int daysAgo;
        const char* zahlungArt;
        const char* transaction; // nullptr: NULL
    } rows[] = {
        {"A1", "1002", 1, "alt", nullptr}, {"A2", "1002", 2, "alt", nullptr},  // paypal with a transaction id
        {"B", "1003", 3, "alt", nullptr},                                       // bacs without one
        {"C", "1005", 4, "alt", nullptr},                                       // its request fails
        {"D", "10 OR 1=1", 5, "alt", nullptr},                                  // no order id
        {"E", "1002", 121, "alt", nullptr},                                     // too old
        {"F", "1002", 1, "alt", "VORHANDEN"},                                   // has one
    };
    // Rows C to F cover the cases the back-fill must leave alone. C's request fails, D's order id
    // is not digits, E is older than the 120-day window and F already has a transaction id.
    for (const auto& r : rows)
        erp().exec(q("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopItemID, ShopDatum, ShopZahlungArt, "
                     "TransaktionscodeZahlung) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {q(r.id), shop, q(r.order), q(r.id), now.addDays(-r.daysAgo), q(r.zahlungArt),
                    r.transaction ? QVariant(q(r.transaction)) : QVariant()});
    backFill.importTidWoocommerce();

    const auto cells = [&](const char* id) {
        QSqlQuery r = erp().exec(q("SELECT ShopZahlungArt, TransaktionscodeZahlung FROM AuftragImport WHERE ID=?"), {q(id)});
        r.next();
        return r.value(0).toString() + QLatin1Char('|') + (r.value(1).isNull() ? q("NULL") : r.value(1).toString());
    };
    EXPECT_EQ(cells("A1"), q("paypal|8XK1002PAY"));
    EXPECT_EQ(cells("A2"), q("paypal|8XK1002PAY"));
    // The bacs order has no transaction id, yet its payment kind is still refreshed.
    EXPECT_EQ(cells("B"), q("bacs|NULL"));
    EXPECT_EQ(cells("C"), q("alt|NULL"));
    EXPECT_EQ(cells("D"), q("alt|NULL"));
    EXPECT_EQ(cells("E"), q("alt|NULL"));
    EXPECT_EQ(cells("F"), q("alt|VORHANDEN"));

    const QStringList log = h.logFrom(q("Starte Nachladen TransaktionsID")).filter(QRegularExpression(q("^(?!WebPost-Error)")));
    EXPECT_EQ(log, (QStringList{q("Starte Nachladen TransaktionsID ") + kKind,
                                q("Aktualisiere Zahlungsart für 120 Tage rückwirkend"), q("Order aktualisiert 1002"),
                                q("Order aktualisiert 1002"), q("TransaktionsID der Order 1005 nicht nachgeladen: "
                                                                "Order-Metadaten: keine Antwort vom Shop"),
                                q("TransaktionsID der Order 10 OR 1=1 nicht nachgeladen: Ungültige ID: 10 OR 1=1"),
                                q("Fertig Nachladen TransaktionsID ") + kKind}));
    // One request per order, not per row.
    EXPECT_EQ(statements().filter(q("post_id=1002 ")).size(), 1);
}

// At most 50 rows a pass; the second pass takes the rows of each payment kind with a transaction id.
TEST_F(WooCommerceTest, TheBackFillReadsFiftyRowsAPassAndThenPerPaymentKind)
{
    restart(wooPeer({1002}), 0);
    // 55 paypal rows dated 1 to 55 days back, all inside the window.
    for (int i = 0; i < 55; ++i)
        erp().exec(q("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopItemID, ShopDatum, ShopZahlungArt) "
                     "VALUES (?, ?, '1002', ?, ?, 'paypal')"),
                   {QString::number(i), shop, QString::number(i), h.clock.now().addDays(-1 - i)});
    const auto filled = [&] {
        return erp().scalar(q("SELECT COUNT(*) FROM AuftragImport WHERE TransaktionscodeZahlung IS NOT NULL")).toInt();
    };
    backFill.importTidWoocommerce();
    // The first pass refreshes at most 50 rows.
    EXPECT_EQ(filled(), 50);

    erp().exec(q("UPDATE AuftragImport SET TransaktionscodeZahlung=NULL"));
    // With paypal marked as having transaction ids, a second pass for that kind fills the
    // remaining rows. Bacs, marked 0, gets no such pass.
    erp().exec(q("INSERT INTO ShopZB (ShopBezeichnung, ShopZahlungArt, VelmoZB, MitTransaktionsId) VALUES "
                 "(?, 'paypal', 7, 1), (?, 'bacs', 3, 0)"),
               {shop, shop});
    backFill.importTidWoocommerce();
    EXPECT_EQ(filled(), 55);
    const QStringList log = h.logFrom(q("Starte Nachladen TransaktionsID"));
    EXPECT_EQ(log.filter(q("Aktualisiere Zahlungsart")),
              (QStringList{q("Aktualisiere Zahlungsart für 120 Tage rückwirkend"), q("Aktualisiere Zahlungsart paypal")}));
    EXPECT_EQ(log.filter(q("Order aktualisiert 1002")).size(), 55);
}

// Through the dispatcher: the back-fill, then the order import, for a click and in the
// unattended run, which goes on after a shop whose answer is bad.
TEST(WooCommerceRun, TheDispatcherRunsTheBackFillThenTheImport)
{
    Harness h;
    h.start();
    const auto good = wooPeer({1002});
    const auto broken = wooPeer({1002});
    // Shop A answers the items request with a login page, and shop B answers normally.
    broken->fail(Failure::LoginPage, "wp_woocommerce_order_items");
    db::Connection& erp = h.dm().ADOConnection1;
    for (const auto& [name, peer] : {std::pair{"A", broken.get()}, std::pair{"B", good.get()}})
        erp.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopDomain, ShopScriptPfad, "
                   "MySQLDatenbankHost, MySQLDatenbankBenutzer, MySQLDatenbankPasswort, MySQLDatenbankName, "
                   "ShopAbOrderNummer, AutomatischerImport, ShopTabellenPraefix) VALUES (?, 'WordPressWooCommerce', ?, "
                   "'/zezezudivuvA5.php', 'localhost', ?, ?, 'shop', 0, 1, 'wp_')"),
                 {q(name), peer->domain(), q(kUser), q(kPassword)});

    TDatenaustauschOnlineShops window(h.program.ctx, h.program.log, h.dm(), *h.program.GF, *h.program.Windows,
                                      h.form().schedule());
    window.show();
    // Runs every shop with automatic import set, in order, with back-fill before import for each.
    window.automatik.ausfuehrungautomatik();

    const QStringList expected = {
        q("Start Import Shop A"),
        q("Starte Nachladen TransaktionsID WordPressWooCommerce/A"),
        q("Fertig Nachladen TransaktionsID WordPressWooCommerce/A"),
        q("Starte Import WordPressWooCommerce/A"),
        q("Import A abgebrochen: Positionen: Antwort ist eine HTML-Seite statt Daten: Anmeldung"),
        q("Abgeschlossen Import WordPressWooCommerce/A"),
        q("Start Import Shop B"),
        q("Starte Nachladen TransaktionsID WordPressWooCommerce/B"),
        q("Fertig Nachladen TransaktionsID WordPressWooCommerce/B"),
        q("Starte Import WordPressWooCommerce/B"),
        q("AbOrderItemId gesetzt auf: 10025"),
        q("Abgeschlossen Import WordPressWooCommerce/B"),
        q("Automatischer Import abgeschlossen"),
    };
    // Only the lines named in expected are kept, so their order can be compared.
    QStringList seen;
    for (const QString& line : h.logFrom(q("Start Import Shop A")))
        if (expected.contains(line))
            seen.append(line);
    EXPECT_EQ(seen, expected);
    // Shop B's three rows are order 1002's items.
    EXPECT_EQ(erp.scalar(q("SELECT COUNT(*) FROM AuftragImport WHERE ShopBezeichnung='B'")).toInt(), 3);

    // A click on the second shop: both steps again, nothing new.
    window.show();
    ASSERT_TRUE(window.datenaustausch.shops.queryShops.locate(q("ShopBezeichnung"), q("B")));
    window.automatik.btnAutoImportClick();
    const QStringList click = h.logFrom(q("Starte Nachladen TransaktionsID WordPressWooCommerce/B"));
    EXPECT_EQ(click.filter(QRegularExpression(q("^(Starte|Fertig|Abgeschlossen)"))),
              (QStringList{q("Starte Nachladen TransaktionsID WordPressWooCommerce/B"),
                           q("Fertig Nachladen TransaktionsID WordPressWooCommerce/B"),
                           q("Starte Import WordPressWooCommerce/B"), q("Abgeschlossen Import WordPressWooCommerce/B")}));
    // The click runs both steps again but writes no new row.
    EXPECT_EQ(erp.scalar(q("SELECT COUNT(*) FROM AuftragImport")).toInt(), 3);

    // A prefix that may not go into a statement: both steps log it, the person who clicked is
    // told once.
    erp.exec(q("UPDATE AuftragImportShopEinstellungen SET ShopTabellenPraefix='wp_; --' WHERE ShopBezeichnung='B'"));
    // The query is refreshed, so the new prefix is read.
    window.datenaustausch.shops.queryShops.refresh();
    ASSERT_TRUE(window.datenaustausch.shops.queryShops.locate(q("ShopBezeichnung"), q("B")));
    auto* start = window.findChild<QPushButton*>(q("btnShopimportStarten"));
    ASSERT_TRUE(start);
    const int before = good->requestCount();
    // Both steps log the bad prefix, but only one message box is shown, and no request reaches the
    // shop.
    const std::vector<ShownBox> boxes = answerBoxes([&] { start->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, q("ShopTabellenPraefix enthält andere Zeichen als A-Z, a-z, 0-9 und _"));
    EXPECT_EQ(h.logFrom(q("Starte Nachladen TransaktionsID WordPressWooCommerce/B"))
                  .filter(q("abgebrochen: ShopTabellenPraefix")),
              (QStringList{q("Nachladen TransaktionsID B abgebrochen: ShopTabellenPraefix enthält andere Zeichen als "
                             "A-Z, a-z, 0-9 und _"),
                           q("Import B abgebrochen: ShopTabellenPraefix enthält andere Zeichen als A-Z, a-z, 0-9 und _")}));
    EXPECT_EQ(good->requestCount(), before);
}

} // namespace
