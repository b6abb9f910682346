/*
 * Drives bridge::BridgeImport end to end. Each shop is a BridgePeer with its own schema and orders
 * plus a settings row in AuftragImportShopEinstellungen. An import fetches the shop's answers,
 * stages them in the TempShop tables, hands whole orders over to AuftragImport and moves
 * ShopAbOrderNummer to the last order taken. The fixture wires ShopDefinitions, OrderRows, an
 * AssignmentGrid with its ColumnAssignment and the importer to the harness database, and records
 * every page the importer asks for. Tests read the log since a mark, the handed-over rows, the
 * resume number and the staging counts. They check that a failed or refused import leaves nothing
 * behind and that a later import still takes the orders.
 */
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/bridge/BridgeImport.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "fakes/BridgePeer.h"
#include "platform/db/Database.h"
#include "support/ModalBoxes.h"
#include "ui/exchange/ExchangeWindow.h"

#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <set>

void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Schema = BridgePeer::Schema;
using Failure = BridgePeer::Failure;

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

const char* const kUser = "shop_ro";
const char* const kPassword = "s3cr&t";

// How a shop of one kind is set up: its schema on the peer and its table settings.
struct ShopSetup {
    const char* kind;
    Schema schema;
    const char* prefix = "";
    bool perTable = true;
    const char* scriptPath = "/dododovuzovE3.php";
    // Table names in the order of the five settings columns: orders, products, totals, user infos
    // and product attributes. An empty name marks a table the kind does not use.
    const char* tables[5] = {"orders", "orders_products", "orders_total", "", "orders_products_attributes"};
};

const ShopSetup kOsCommerce{"osCommerce", Schema::OsCommerce};
// This kind uses the jos_ prefix, per-table answers and its own script path, and has no totals or
// attributes table.
const ShopSetup kVirtueMart{"VirtueMart", Schema::VirtueMart, "jos_", true, "/omwwlqvtmzeU1.oqm",
                            {"virtuemart_orders", "virtuemart_order_items", "", "virtuemart_order_userinfos", ""}};

class BridgeImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start();
    }

    // The harness's ERP connection, which the importer writes to as well.
    db::Connection& erp() { return h.dm().ADOConnection1; }

    // A shop with its own peer holding orders 101 to 100+orders.
    BridgePeer& addShop(const QString& name, const ShopSetup& s, int orders = 3, int positions = 2)
    {
        // Each peer is held by unique_ptr so the reference returned below stays valid when the
        // vector grows.
        peers.push_back(std::make_unique<BridgePeer>(kUser, kPassword));
        BridgePeer& peer = *peers.back();
        peer.createSchema(s.schema, s.prefix);
        if (orders > 0)
            peer.addOrders(s.schema, s.prefix, 101, orders, positions);
        // ShopAbOrderNummer starts at 100, so the first import asks for the orders after 100.
        // ShopV3 takes perTable as 1 or 0.
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopDomain, ShopScriptPfad, "
                     "MySQLDatenbankHost, MySQLDatenbankBenutzer, MySQLDatenbankPasswort, MySQLDatenbankName, "
                     "ShopAbOrderNummer, ShopV3, ShopTabellenPraefix, ShopTabelleOrders, ShopTabelleOrdersPrducts, "
                     "ShopTabelleOrdersTotal, ShopTabelleOrdersUserInfos, ShopTabelleOrdersProductsAttributes) "
                     "VALUES (?, ?, ?, ?, 'localhost', ?, ?, 'shop', 100, ?, ?, ?, ?, ?, ?, ?)"),
                   {name, q(s.kind), peer.domain(), q(s.scriptPath), q(kUser), q(kPassword), s.perTable ? 1 : 0,
                    q(s.prefix), q(s.tables[0]), q(s.tables[1]), q(s.tables[2]), q(s.tables[3]), q(s.tables[4])});
        // Makes the new shop the current row, so the next import works on it.
        selectShop(name);
        return peer;
    }

    void selectShop(const QString& name)
    {
        // Reopens the shop list so new or changed settings are read, then moves to the named shop.
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), name));
    }

    qint64 resume(const QString& shop)
    {
        // The resume number: the last order taken, which the next import asks to continue after.
        return erp().scalar(q("SELECT ShopAbOrderNummer FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung=?"),
                            {shop}).toLongLong();
    }

    QStringList values(const QString& sql, const QVariantList& params = {})
    {
        QStringList out;
        QSqlQuery r = erp().exec(sql, params);
        while (r.next()) {
            QStringList fields;
            for (int i = 0; i < r.record().count(); ++i)
                fields.append(r.value(i).toString());
            // Fields are joined with |, as in C|201 for shop C and order 201.
            out.append(fields.join(QLatin1Char('|')));
        }
        return out;
    }

    // One column of the shop's rows, ordered by order and position.
    QStringList column(const QString& shop, const char* field)
    {
        // Ordering by order and position makes value(0) the first position of the lowest order.
        return values(q("SELECT %1 FROM AuftragImport WHERE ShopBezeichnung=? ORDER BY OrderID, ShopOrderNummer, ShopArtikelnummer").arg(q(field)),
                      {shop});
    }

    int stagedRows()
    {
        int n = 0;
        // Sums all five staging tables, so 0 means no staged row is left from any shop.
        for (const char* t : {"TempShopOrders", "TempShopOrdersProducts", "TempShopOrdersTotal", "TempShopOrdersUserInfos",
                              "TempShopOrdersProductAttributes"})
            n += erp().scalar(q("SELECT COUNT(*) FROM %1").arg(q(t))).toInt();
        return n;
    }

    // The log lines (without the time) since the mark.
    QStringList logSince(qsizetype mark)
    {
        // Each log line starts with 20 characters of time, which are cut so lines compare as plain
        // text.
        QStringList lines = h.logLines().mid(mark);
        for (QString& l : lines)
            l = l.mid(20);
        return lines;
    }

    Harness h;
    std::vector<std::unique_ptr<BridgePeer>> peers;
    // Members are built in declaration order, so the shop definitions exist before the order rows,
    // and the grid before the assignment and importer that use them.
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
    std::vector<Seite> pages;
    // Options from the program folder with short connect and stall limits, so failing peers end
    // the import quickly.
    http::Options options = [this] {
        http::Options o = http::Options::forProgramFolder(h.home());
        o.connectTimeoutSeconds = 5;
        o.stallTimeoutSeconds = 2;
        return o;
    }();
    AssignmentGrid grid;
    ColumnAssignment assignment{grid, shops, h.program.log};
    bridge::BridgeImport importer{h.program.ctx, h.program.log, h.dm().ADOConnection1, shops, orders, assignment,
                                  [this](Seite s) { pages.push_back(s); }, options};
};

TEST_F(BridgeImportTest, EachKindHandsOverWholeOrdersAndMovesItsResumeNumber)
{
    const struct {
        const char* name;
        ShopSetup setup;
        // Selects the entry point: importxtcommerce sends whole statements as v6, importShopBridge
        // sends the order number or a condition.
        bool v5;
        const char* firstV6;
        const char* nextV6;
        // Values of the first row (order 101, first position).
        std::vector<std::pair<const char*, const char*>> first;
    } cases[] = {
        {"osCommerce", kOsCommerce, false, "100", "103",
         {{"ShopNachname", "Seán O'Brien"}, {"ShopStrasse", "Ringstraße 12"}, {"ShopLand", "Österreich"},
          {"ShopLaenderkuerzel", "AT"}, {"Laenderkuerzel", "AT"}, {"ShopEmail", "kunde101@example.org"},
          {"ShopDatum", "2026-12-03 00:00:00"}, {"ShopUhrzeit", "1899-12-30 14:35:01"}, {"ShopArtikelnummer", "ART-1"},
          {"ShopArtikelbeschreibung", "Becher \"Classic\" 1"}, {"ShopAnzahl", "2"}, {"ShopEinzelpreis", "12.5"},
          {"ShopMWSTSatz", "19"}, {"ShopGesamtVersandkosten", "4.9"}, {"ShopAuftragsSumme", "54.9"},
          {"ShopProductsAttributes", "rot matt"}, {"ShopProductsAttributesPrice", "1.5"}, {"ShopOrderNummer", "1011"},
          {"ShopZahlungArt", "Vorkasse"}, {"ShopWaehrung", "EUR"}}},
        {"xt:Commerce 3", {"xtCommerce", Schema::XtCommerce3}, false, "100", "103",
         {{"ShopNachname", "O'Brien"}, {"ShopVorname", "Seán"}, {"ShopCustomersStatus", "2"},
          {"ShopVersandMethode", "DHL Paket"}, {"ShopVersandart", "dp_dp"}, {"ShopProductsAttributes", "rot matt"}}},
        {"xt:Commerce 4 tables", {"xtCommerce", Schema::XtCommerce4, "xt_"}, false, "100", "103",
         {{"ShopNachname", "O'Brien"}, {"ShopLand", "Österreich"}, {"ShopAuftragsSumme", "54.9"}}},
        {"xt:Commerce 5 statements", {"xtCommerce", Schema::XtCommerce3, "xt_", true, "/V5/zezezudivuvA5.php"}, true,
         "SELECT * FROM xt_orders WHERE orders_id>100", "SELECT * FROM xt_orders WHERE orders_id>103",
         {{"ShopNachname", "O'Brien"}, {"ShopVorname", "Seán"}, {"ShopStrasse", "Ringstraße 12"}}},
        {"XoniC", {"XoniC", Schema::XtCommerce3, "xn_"}, false, "100", "103",
         {{"ShopNachname", "O'Brien"}, {"ShopGesamtVersandkosten", "4.9"}}},
        {"VirtueMart", kVirtueMart, false, "virtuemart_order_id > 100", "virtuemart_order_id > 103",
         {{"ShopNachname", "O'Brien"}, {"ShopVorname", "Seán"}, {"ShopLand", "Österreich"},
          {"ShopLaenderkuerzel", "AT"}, {"ShopLieferNachname", "Versand"}, {"ShopLieferFirma", "Lager GmbH"},
          {"ShopLieferLand", "Deutschland"}, {"ShopLieferLaenderkuerzel", "DE"}, {"ShopCustomersStatus", "3"},
          {"ShopArtikelnummer", "VM-1"}, {"ShopEinzelpreis", "12.5"}, {"ShopAuftragsSumme", "54.9"},
          {"ShopBemerkung", "Bitte klingeln"}, {"ShopEmail", "kunde101@example.org"}}},
    };
    // Numbered shop names with an apostrophe and an umlaut, so each case gets a fresh shop and the
    // name must survive quoting.
    int n = 0;
    for (const auto& c : cases) {
        const QString shop = q("Müller's Laden ") + QString::number(++n);
        BridgePeer& peer = addShop(shop, c.setup);
        const qsizetype mark = h.logLines().size();
        c.v5 ? importer.importxtcommerce() : importer.importShopBridge();

        // Three orders with two positions each give six rows, two for each of 101, 102 and 103.
        EXPECT_EQ(column(shop, "OrderID"), (QStringList{q("101"), q("101"), q("102"), q("102"), q("103"), q("103")}))
            << c.name;
        // The resume number moves to 103, the highest order handed over.
        EXPECT_EQ(resume(shop), 103) << c.name;
        EXPECT_EQ(logSince(mark), (QStringList{q("AbOrderNo gesetzt auf: 103"), q("Import abgeschlossen")})) << c.name;
        for (const auto& [field, value] : c.first)
            EXPECT_EQ(column(shop, field).value(0), q(value)) << c.name << " " << field;
        ASSERT_FALSE(peer.requests().empty());
        // The first request asks after the stored number 100, as a number, a condition or a
        // statement according to the kind.
        EXPECT_EQ(peer.requests().front().params.at("v6"), c.firstV6) << c.name;
        // One connection for all requests of the import.
        std::set<int> connections;
        // Every request arriving from the same client port shows that all of them went over one
        // connection.
        for (const auto& r : peer.requests())
            connections.insert(r.remotePort);
        EXPECT_EQ(connections.size(), 1u) << c.name;
        // The import asks for the Verarbeitung page once, and the list is cleared for the next
        // case.
        EXPECT_EQ(pages, std::vector<Seite>{Seite::Verarbeitung}) << c.name;
        pages.clear();
        // The grid holds the last staged answer, every stored row marked green.
        const int orderColumn = assignment.importspaltentemp().column(q("OrderID"));
        ASSERT_GT(orderColumn, 0) << c.name;
        ASSERT_GT(grid.rows(), AssignmentGrid::FirstDataRow) << c.name;
        // Every row from the first data row to the end must be green in the OrderID column.
        for (int r = AssignmentGrid::FirstDataRow; r < grid.rows(); ++r)
            EXPECT_EQ(grid.colour(r, orderColumn), CellColour::Green) << c.name << " row " << r;

        // Nothing new: nothing written, the number stays.
        const std::size_t before = peer.requests().size();
        // A second import asks after 103, finds no new orders and must leave the six rows and the
        // number as they are.
        c.v5 ? importer.importxtcommerce() : importer.importShopBridge();
        EXPECT_EQ(column(shop, "OrderID").size(), 6) << c.name;
        EXPECT_EQ(resume(shop), 103) << c.name;
        ASSERT_GT(peer.requests().size(), before);
        EXPECT_EQ(peer.requests()[before].params.at("v6"), c.nextV6) << c.name;
        pages.clear();
    }
}

TEST_F(BridgeImportTest, ABadAnswerHandsNothingOverAndTheNextImportTakesTheOrders)
{
    const struct {
        Failure failure;
        const char* line;
    } cases[] = {
        {Failure::Status500, "WebPost-Error: HTTP/1.1 500 Internal Server Error"},
        {Failure::Empty, "abgebrochen: Tabelle orders_products: Antwort ist leer"},
        {Failure::PhpError, "abgebrochen: Tabelle orders_products: Antwort enthält eine PHP-Meldung: Warning: mysqli::query()"},
        {Failure::LoginPage, "abgebrochen: Tabelle orders_products: Antwort ist eine HTML-Seite statt Daten: Anmeldung"},
        {Failure::Stall, "WebPost-Error: Timeout was reached"},
        {Failure::Truncated, "abgebrochen: Tabelle orders_products: Antwort ist unvollständig"},
        {Failure::Ragged, "abgebrochen: Tabelle orders_products: Antwort: Zeile 5 hat 10 Felder statt 9"},
        {Failure::Huge, "WebPost-Error: Antwort zu groß"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString shop = q("Laden ") + QString::number(++n);
        BridgePeer& peer = addShop(shop, kOsCommerce);
        // Only the orders_products answer fails, so the other tables answer normally and the
        // failure comes partway through the import.
        peer.fail(c.failure, "orders_products");
        const qsizetype mark = h.logLines().size();
        importer.importShopBridge();
        const QStringList log = logSince(mark);
        // Transport failures show as WebPost-Error lines, while bad answers show as an abort
        // naming the table and the reader's reason.
        EXPECT_TRUE(log.join(q("\n")).contains(q(c.line))) << n << ": " << log.join(q("\n")).toStdString();
        EXPECT_TRUE(column(shop, "OrderID").isEmpty()) << n;
        EXPECT_EQ(resume(shop), 100) << n;
        // After any of these failures no row is handed over, the number stays 100 and no staged
        // row is left.
        EXPECT_EQ(stagedRows(), 0) << n;

        peer.fail(Failure::None, "orders_products");
        // With the failure cleared, the same shop imports all six rows and moves to 103, so
        // nothing was lost.
        importer.importShopBridge();
        EXPECT_EQ(column(shop, "OrderID").size(), 6) << n;
        EXPECT_EQ(resume(shop), 103) << n;
    }
}

TEST_F(BridgeImportTest, TableNamesThatCouldChangeTheStatementAreRefusedBeforeAnyRequest)
{
    const struct {
        const char* setting;
        const char* value;
    } cases[] = {
        {"ShopTabellenPraefix", "x; DROP TABLE orders; --"},
        {"ShopTabelleOrders", "orders o JOIN customers c"},
        {"ShopTabelleOrdersTotal", "orders_total WHERE 1=1 OR orders_id"},
        {"ShopTabelleOrdersProductsAttributes", "jos_#__attr"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString shop = q("Laden ") + QString::number(++n);
        // Each case uses a statement-sending shop with script path /V5/x.php.
        BridgePeer& peer = addShop(shop, {"xtCommerce", Schema::XtCommerce3, "", true, "/V5/x.php"});
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET %1 = ? WHERE ShopBezeichnung = ?").arg(q(c.setting)),
                   {q(c.value), shop});
        selectShop(shop);
        const qsizetype mark = h.logLines().size();
        // Both entry points are called, and neither may send a request for a rejected table name.
        importer.importxtcommerce();
        importer.importShopBridge();
        EXPECT_EQ(peer.requestCount(), 0) << c.setting;
        // The first line logged names the shop and the rejected setting.
        EXPECT_EQ(logSince(mark).value(0),
                  q("Import ") + shop + q(" abgebrochen: ") + q(c.setting) + q(" enthält andere Zeichen als A-Z, a-z, 0-9 und _"));
        EXPECT_EQ(resume(shop), 100);
    }
}

TEST_F(BridgeImportTest, AFailedImportLeavesNoStagedRowsForTheNextShop)
{
    // Shop A's orders answer has no e-mail column: its staging is refused after its own
    // tables were filled in part.
    BridgePeer& a = addShop(q("A"), kOsCommerce, 2);
    // Renames a column in the peer's database, so the orders answer lacks the e-mail column that
    // ShopEmail needs.
    a.exec("ALTER TABLE orders RENAME COLUMN customers_email_address TO mail");
    qsizetype mark = h.logLines().size();
    importer.importShopBridge();
    EXPECT_EQ(logSince(mark), QStringList{q("Import A abgebrochen: Das Feld ShopEmail muss zugewiesen sein")});
    EXPECT_EQ(stagedRows(), 0);

    // A refused store in the middle of B's hand-over: none of B's orders stays.
    addShop(q("B"), kOsCommerce, 3);
    // The trigger aborts any insert of order 102 into AuftragImport with the message Zeile
    // abgelehnt.
    erp().exec(q("CREATE TRIGGER refuse102 BEFORE INSERT ON AuftragImport WHEN NEW.OrderID = '102' "
                 "BEGIN SELECT RAISE(ABORT, 'Zeile abgelehnt'); END"));
    mark = h.logLines().size();
    importer.importShopBridge();
    EXPECT_TRUE(logSince(mark).value(0).startsWith(q("Import B abgebrochen: Zeile abgelehnt"))) << logSince(mark).value(0).toStdString();
    // Order 101 comes before the refused 102, yet no row of B may stay, so the hand-over is all or
    // nothing.
    EXPECT_TRUE(column(q("B"), "OrderID").isEmpty());
    EXPECT_EQ(resume(q("B")), 100);
    EXPECT_EQ(stagedRows(), 0);
    erp().exec(q("DROP TRIGGER refuse102"));

    // C imports its own orders only, and the review shows them as handed over.
    BridgePeer& c = addShop(q("C"), kOsCommerce, 0);
    // C starts without orders and then gets orders 201 and 202 with one position each, distinct
    // from A's and B's numbers.
    c.addOrders(Schema::OsCommerce, "", 201, 2, 1);
    importer.importShopBridge();
    EXPECT_EQ(values(q("SELECT ShopBezeichnung, OrderID FROM AuftragImport ORDER BY OrderID")),
              (QStringList{q("C|201"), q("C|202")}));
    // The staging holds only C's orders, so nothing from A or B is carried into C's import.
    EXPECT_EQ(values(q("SELECT OrderID FROM TempShopOrders ORDER BY OrderID")), (QStringList{q("201"), q("202")}));
    // staging().stagedOrders() reports each staged order with its position count and whether it
    // was handed over.
    const auto staged = importer.staging().stagedOrders();
    ASSERT_EQ(staged.size(), 2u);
    EXPECT_EQ(staged[0].orderId, q("201"));
    EXPECT_EQ(staged[0].positions, 1);
    EXPECT_TRUE(staged[0].handedOver);

    // B again, without the refusal: all three orders.
    selectShop(q("B"));
    importer.importShopBridge();
    // Once the trigger is dropped, B imports all three orders with two positions each and moves to
    // 103.
    EXPECT_EQ(column(q("B"), "OrderID").size(), 6);
    EXPECT_EQ(resume(q("B")), 103);
}

TEST_F(BridgeImportTest, WithoutPerTableAnswersTheFlatAnswerGoesToTheGrid)
{
    BridgePeer& peer = addShop(q("Flach"), {"osCommerce", Schema::OsCommerce, "", false});
    // The saved assignment is a header line followed by one target for each answer column. Here
    // columns 1 and 2 get OrderID and ShopNachname, and column 3 shows [-].
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ShopFeldzuweisungen = ? WHERE ShopBezeichnung = 'Flach'"),
               {q("Feldzuweisung\r\nOrderID\r\nShopNachname")});
    selectShop(q("Flach"));
    // A leftover staged row that must be gone after the import.
    erp().exec(q("INSERT INTO TempShopOrders (ID, OrderID) VALUES ('X', '999')"));
    peer.exec("UPDATE orders SET customers_city = NULL WHERE orders_id = 101");
    importer.importShopBridge();

    // The answer in the grid with the shop's saved assignment, for the user to go on.
    ASSERT_EQ(grid.rows(), 2 + 6);
    EXPECT_EQ(grid.cell(0, 1), q("orders_id"));
    EXPECT_EQ(grid.cell(2, 2), q("Seán O'Brien"));
    EXPECT_EQ(grid.cell(2, 4), QString()) << "NULL from the shop is no city";
    EXPECT_EQ(grid.assignment(1), q("OrderID"));
    EXPECT_EQ(grid.assignment(2), q("ShopNachname"));
    EXPECT_EQ(grid.assignment(3), q("[-]"));
    ASSERT_EQ(peer.requests().size(), 1u);
    // The flat answer is fetched with one request and no v7.
    EXPECT_EQ(peer.requests()[0].params.count("v7"), 0u);
    // The raw answer is also written to xtcommerce/myimport.csv in the program folder.
    QFile file(h.home() + q("xtcommerce/myimport.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("orders_id;customers_name;"));
    // A flat answer is only shown in the grid, so nothing is staged or handed over and the number
    // stays 100.
    EXPECT_EQ(stagedRows(), 0);
    EXPECT_TRUE(column(q("Flach"), "OrderID").isEmpty());
    EXPECT_EQ(resume(q("Flach")), 100);

    // Another shop whose answer does not come, flat or per table: the grid no longer holds
    // the first shop's answer, so "Import starten..." cannot write it under this shop.
    for (const bool perTable : {false, true}) {
        const QString name = perTable ? q("Tabellen") : q("Zweiter");
        BridgePeer& other = addShop(name, {"osCommerce", Schema::OsCommerce, "", perTable});
        other.fail(Failure::Status500);
        // Flach is imported again each time, so the grid holds its answer before the failing shop
        // runs.
        selectShop(q("Flach"));
        importer.importShopBridge();
        ASSERT_EQ(grid.rows(), 2 + 6);
        selectShop(name);
        importer.importShopBridge();
        // The failed shop's import empties the grid and leaves it unprepared, whether that shop is
        // flat or per table.
        EXPECT_EQ(grid.rows(), 0) << perTable;
        EXPECT_FALSE(grid.isPrepared()) << perTable;
    }
}

TEST_F(BridgeImportTest, TheUnattendedRunGoesOnAfterAShopWhoseAnswerIsBad)
{
    addShop(q("A"), kOsCommerce).fail(Failure::Status500, "orders_products");
    addShop(q("B"), {"xtCommerce", Schema::XtCommerce3, "xt_", true, "/V5/zezezudivuvA5.php"});
    // Both shops take part in the unattended run.
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET AutomatischerImport = 1"));

    TDatenaustauschOnlineShops window(h.program.ctx, h.program.log, h.dm(), *h.program.GF, *h.program.Windows,
                                      h.form().schedule());
    window.show();
    const qsizetype mark = h.logLines().size();
    window.automatik.ausfuehrungautomatik();
    const QStringList log = logSince(mark);
    const QStringList expected = {
        q("Start Import Shop A"),
        q("WebPost-Error: HTTP/1.1 500 Internal Server Error"),
        q("Import A abgebrochen: keine Antwort für die Tabelle orders_products"),
        q("Start Import Shop B"),
        q("AbOrderNo gesetzt auf: 103"),
        q("Import abgeschlossen"),
        q("Automatischer Import abgeschlossen"),
    };
    // Only the expected lines are kept, in log order. The run's other lines are ignored, but these
    // must come in exactly this order.
    QStringList seen;
    for (const QString& line : log)
        if (expected.contains(line))
            seen.append(line);
    EXPECT_EQ(seen, expected) << log.join(q("\n")).toStdString();
    // A's failure hands nothing over and keeps its number, while B, run after it, takes all six
    // rows.
    EXPECT_TRUE(column(q("A"), "OrderID").isEmpty());
    EXPECT_EQ(column(q("B"), "OrderID").size(), 6);
    EXPECT_EQ(resume(q("A")), 100);
    EXPECT_EQ(resume(q("B")), 103);
}

TEST_F(BridgeImportTest, ARefusalIsShownToThePersonWhoStartedTheImportAndOnlyLoggedByTheUnattendedRun)
{
    const struct {
        const char* shop;
        const char* message;
    } cases[] = {
        {"Ohne Mail", "Das Feld ShopEmail muss zugewiesen sein"},
        {"Präfix", "ShopTabellenPraefix enthält andere Zeichen als A-Z, a-z, 0-9 und _"},
    };
    // The first shop lacks the e-mail column and the second gets a prefix with a separator, so
    // each import is refused for its own reason.
    addShop(q(cases[0].shop), kOsCommerce, 2).exec("ALTER TABLE orders RENAME COLUMN customers_email_address TO mail");
    addShop(q(cases[1].shop), kOsCommerce, 2);
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ShopTabellenPraefix = 'x; --' WHERE ShopBezeichnung = ?"),
               {q(cases[1].shop)});
    addShop(q("Gut"), kOsCommerce, 2);
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET AutomatischerImport = 1"));

    h.form().ActOnlineShopsExecute();
    TDatenaustauschOnlineShops& window = *h.program.DatenaustauschOnlineShops;
    auto* start = window.findChild<QPushButton*>(q("btnShopimportStarten"));
    ASSERT_TRUE(start);
    DataSet& shopRows = window.datenaustausch.shops.queryShops;
    for (const auto& c : cases) {
        ASSERT_TRUE(shopRows.locate(q("ShopBezeichnung"), q(c.shop))) << c.shop;
        const qsizetype mark = h.logLines().size();
        // answerBoxes collects the boxes shown while the click runs. Exactly one must appear,
        // holding the refusal, and the log must hold the same refusal with the shop's name.
        const std::vector<ShownBox> boxes = answerBoxes([&] { start->click(); });
        ASSERT_EQ(boxes.size(), 1u) << c.shop;
        EXPECT_EQ(boxes[0].text, q(c.message)) << c.shop;
        EXPECT_TRUE(logSince(mark).contains(q("Import ") + q(c.shop) + q(" abgebrochen: ") + q(c.message)))
            << logSince(mark).join(q("\n")).toStdString();
        EXPECT_TRUE(column(q(c.shop), "OrderID").isEmpty()) << c.shop;
        EXPECT_EQ(stagedRows(), 0) << c.shop;
    }

    // Nobody waits for the unattended run: the same refusals go to the log and the run goes on.
    const qsizetype mark = h.logLines().size();
    // In the unattended run no box may appear. Each refusal is only logged and the run goes on to
    // the next shop.
    const std::vector<ShownBox> boxes = answerBoxes([&] { window.automatik.ausfuehrungautomatik(); });
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    const QStringList log = logSince(mark);
    for (const auto& c : cases)
        EXPECT_TRUE(log.contains(q("Import ") + q(c.shop) + q(" abgebrochen: ") + q(c.message))) << c.shop;
    EXPECT_TRUE(log.contains(q("Automatischer Import abgeschlossen"))) << log.join(q("\n")).toStdString();
    // The good shop's two orders with two positions each give four rows and move it to 102.
    EXPECT_EQ(column(q("Gut"), "OrderID").size(), 4);
    EXPECT_EQ(resume(q("Gut")), 102);
}

// The window stays responsive during an import: a second click meanwhile is refused and told,
// and the first import goes on whole.
TEST_F(BridgeImportTest, ASecondClickWhileAnImportRunsIsRefusedAndTheFirstGoesOn)
{
    addShop(q("Gut"), kOsCommerce, 2);
    h.form().ActOnlineShopsExecute();
    TDatenaustauschOnlineShops& window = *h.program.DatenaustauschOnlineShops;
    auto* start = window.findChild<QPushButton*>(q("btnShopimportStarten"));
    ASSERT_TRUE(start);
    ASSERT_TRUE(window.datenaustausch.shops.queryShops.locate(q("ShopBezeichnung"), q("Gut")));
    const qsizetype mark = h.logLines().size();
    // The timer fires only when the running import lets the event loop work, so the second click
    // lands in the middle of the first import.
    const std::vector<ShownBox> boxes = answerBoxes([&] {
        // Runs at the first moment the import lets the window work.
        QTimer::singleShot(0, start, [start] { start->click(); });
        start->click();
    });
    ASSERT_EQ(boxes.size(), 1u);
    // The second click gets one box and one log line saying an import is already running.
    EXPECT_EQ(boxes[0].text, q("Es läuft bereits ein Import"));
    EXPECT_EQ(logSince(mark).filter(q("Es läuft bereits ein Import")).size(), 1);
    // The first import is not disturbed and hands over all four rows.
    EXPECT_EQ(column(q("Gut"), "OrderID").size(), 4);
    EXPECT_EQ(resume(q("Gut")), 102);
}

} // namespace
