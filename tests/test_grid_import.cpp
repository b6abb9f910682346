// Column assignment, the grid order imports and the order file intake on the embedded ERP.
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/OrderRows.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "exchange/grid/GridImport.h"
#include "exchange/grid/OrderFileIntake.h"
#include "fakes/XlsWriter.h"
#include "platform/text/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kEbayTitles = QStringLiteral(
    "Verkaufsprotokollnummer;Mitgliedsname;Vollständiger Name des Käufers;E-Mail des Käufers;Käuferadresse 1;"
    "Käuferadresse 2;Ort des Käufers;Postleitzahl des Käufers;Land des Käufers;Artikelnummer;Artikelbezeichnung;"
    "Stückzahl;Verkaufspreis;Verpackung und Versand;Gesamtpreis;Inklusive Mehrwertsteuersatz;Verkaufsdatum;"
    "Transaktions-ID;Bestandseinheit");

// One eBay report line; empty texts leave the cell empty.
QString ebayLine(const QString& order, const QString& name, const QString& email, const QString& street,
                 const QString& article, const QString& quantity = QStringLiteral("1"),
                 const QString& date = QStringLiteral("31.12.2023"), const QString& sku = QString())
{
    return QStringList{order, QStringLiteral("nutzer"), name, email, street, QString(), QStringLiteral("Köln"),
                       QStringLiteral("50667"), QStringLiteral("Germany"), article,
                       QStringLiteral("\"Becher; 0,3 l \"\"blau\"\"\""), quantity, QStringLiteral("EUR 12,50"),
                       QStringLiteral("4,95 EUR"), QStringLiteral("EUR 29,95"), QStringLiteral("19 %"), date,
                       QStringLiteral("T-") + order, sku}
        .join(QLatin1Char(';'));
}

// Fixture that wires shop settings, order rows, the grid, the column assignment, the grid import
// and the folder intake together. Members are built in declaration order and each later one takes
// references to earlier ones, so the harness `h` must come first and the order of these members
// must not change.
class GridImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The harness is started before anything else, because the input path is built from its
        // home folder and the SQL below needs its connection.
        h.start();
        input = h.home() + QStringLiteral("Eingang/");
        QDir().mkpath(input);
        // Registers the default shop with kind "Ebay" and the input folder. addShop always stores
        // payment term 2, and the import later copies that value into each order row as
        // OrderVelmoZB.
        addShop(shopName, QStringLiteral("Ebay"), input);
        shops.open();
        // Positions the shop query on this shop, so later setValue/post calls in the tests edit
        // its settings.
        select(shopName);
        import.showMessage = [this](const QString& m) { messages << m; };
        // A settle time of zero lets the scans take files at once. EmptyHeaderOnlyAndGrowingFiles
        // raises it, so that a file changing during the wait is left alone.
        intake.settleMs = 0;
        // The intake asks this callback whether nobody is watching. Tests flip unattendedRun to
        // choose between logging a problem and showing a message followed by a throw.
        intake.unattended = [this] { return unattendedRun; };
    }

    void addShop(const QString& name, const QString& kind, const QString& folder)
    {
        // The row goes straight into the ERP table, so queryShops sees it only after select()
        // refreshes it. The name is bound as a parameter, so an apostrophe in it needs no quoting.
        erp().exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, "
                                  "OrdnerDateiEingang, DefaultZahlungsbedingung) VALUES (?, ?, ?, 2)"),
                   {name, kind, folder});
    }

    void select(const QString& name)
    {
        // Refreshing first is needed for shops added after shops.open(). ASSERT_TRUE inside a void
        // helper only leaves the helper, not the calling test.
        shops.queryShops.refresh();
        ASSERT_TRUE(shops.queryShops.locate(QStringLiteral("ShopBezeichnung"), name));
    }

    // This is the same connection `shops` was built on, so direct SQL and the import see the same
    // rows.
    db::Connection& erp() { return h.dm().ADOConnection1; }

    void writeFile(const QString& path, const QByteArray& bytes)
    {
        // WriteOnly truncates, so writing an existing path replaces the whole file. The re-dropped
        // and mended files depend on this.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Produces Windows line ends, including one after the last line, in Windows-1252 bytes. This
    // is the form the text parser detects when a file is not valid UTF-8.
    static QByteArray ansi(const QStringList& lines) { return cp1252::encode(lines.join(QStringLiteral("\r\n")) + "\r\n"); }

    // column -> value of every row of an order, in insertion order.
    std::vector<QVariantMap> rowsOf(const QString& orderId)
    {
        std::vector<QVariantMap> out;
        // ORDER BY rowid returns the rows in the order they were inserted, using SQLite's implicit
        // row key.
        QSqlQuery q = erp().exec(QStringLiteral("SELECT * FROM AuftragImport WHERE OrderID = ? ORDER BY rowid"), {orderId});
        while (q.next()) {
            QVariantMap m;
            for (int i = 0; i < q.record().count(); ++i)
                m.insert(q.record().fieldName(i), q.value(i));
            out.push_back(m);
        }
        return out;
    }

    int rowCount()
    {
        // Counts the rows of every order of every shop, not just one order.
        return erp().scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toInt();
    }

    bool logHas(const QString& part)
    {
        // Substring match over each logged line, so a test can look for a fragment such as a file
        // path inside a longer message.
        for (const QString& l : h.logLines())
            if (l.contains(part))
                return true;
        return false;
    }

    // Loads ";"-separated text as an order file with the given assignment row.
    void loadOrderFile(const QByteArray& bytes, const QStringList& targets)
    {
        // loadDelimited replaces the grid contents, and Button4Click prepares it with the
        // order-file targets. Only after that is column 0 the label column, so target c goes to
        // grid column c+1.
        grid.loadDelimited(bytes);
        assignment.Button4Click();
        for (int c = 0; c < targets.size(); ++c)
            grid.setAssignment(c + 1, targets[c]);
    }

    Harness h;
    // The apostrophe in the name must survive into SQL and the log text unchanged; the
    // missing-OrderID test checks the logged name.
    QString shopName = QStringLiteral("eBay O'Neil");
    QString input;
    QStringList messages;
    QStringList pages;
    bool unattendedRun = false;
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
    AssignmentGrid grid;
    ColumnAssignment assignment{grid, shops, h.program.log};
    GridImport import{h.program.ctx, h.program.log, assignment, shops, orders};
    // The last argument receives each page the intake switches to, stored as its integer value.
    OrderFileIntake intake{h.program.ctx, h.program.log, shops, assignment, import,
                           [this](Seite s) { pages << QString::number(int(s)); }};
};

} // namespace

// The counts pin the sizes of the target lists and rule tables, so changing any list means
// updating this test. Every target list starts with "[-]", the value that marks a column as
// unassigned.
TEST_F(GridImportTest, TargetListsAndRuleTablesHaveTheirSizes)
{
    EXPECT_EQ(targets::bridgeFileList().size(), 55);
    EXPECT_EQ(targets::bridgeAnswerList().size(), 77);
    EXPECT_EQ(targets::orderFileList().size(), 56);
    EXPECT_EQ(targets::stagingNames().size(), 71);
    EXPECT_EQ(targets::bridgeColumnRules().size(), 75u);
    EXPECT_EQ(targets::ebayReportRules().size(), 39u);
    const QStringList& order = targets::orderFileList();
    // ShopWaehrung must sit directly after ShopUstAusnahme in the order-file list.
    EXPECT_EQ(order.indexOf(QStringLiteral("ShopWaehrung")), order.indexOf(QStringLiteral("ShopUstAusnahme")) + 1);
    EXPECT_EQ(order.last(), QStringLiteral("ShopANAlternativ"));
    EXPECT_EQ(targets::bridgeFileList().last(), QStringLiteral("ShopWaehrung"));
    for (const QStringList* l : {&targets::bridgeFileList(), &targets::bridgeAnswerList(), &order})
        EXPECT_EQ(l->first(), QStringLiteral("[-]"));
}

TEST_F(GridImportTest, BridgeRulesMatchTitlesExactlyAndTheScanTakesTheRightmostColumn)
{
    // Rule titles match only exactly. "Orders_id" (capital O) and " customers_name" (leading
    // space) get "[-]". products_model appears twice and both columns get ShopArtikelnummer.
    grid.loadDelimited("orders_id;products_model;Orders_id; customers_name;products_model;date_purchased\n"
                       "7;A;x;y;B;2023-12-31 10:00:00\n");
    assignment.stringgridvorbereiten();
    EXPECT_EQ(grid.targetList(), targets::bridgeAnswerList());
    // Bridge preparation uses width 140, while Button4Click uses 150.
    EXPECT_EQ(grid.columnWidth(), 140);
    const QStringList expected{"Feldzuweisung", "OrderID", "ShopArtikelnummer", "[-]", "[-]", "ShopArtikelnummer",
                               "ShopDatumUhrzeit"};
    for (int c = 0; c < grid.columns(); ++c)
        EXPECT_EQ(grid.assignment(c), expected[c]) << c;
    // For a target assigned twice, the table keeps the rightmost column, 5 rather than 2. An
    // unassigned target maps to 0, which is the label column and so never a data column.
    const ColumnTable t = assignment.importspaltentemp();
    EXPECT_EQ(t.column(QStringLiteral("ShopArtikelnummer")), 5);
    EXPECT_EQ(t.column(QStringLiteral("OrderID")), 1);
    EXPECT_EQ(t.column(QStringLiteral("ShopEmail")), 0);
}

TEST_F(GridImportTest, TheAssignmentIsSavedPerShopAndAppliedByPosition)
{
    grid.loadDelimited("a;b;c;d;e\n1;2;3;4;5\n");
    assignment.Button4Click();
    // With nothing saved, the assignment cells stay empty rather than showing "[-]".
    EXPECT_EQ(grid.assignment(1), QString()) << "no saved assignment: the cells stay empty";
    EXPECT_EQ(grid.columnWidth(), 150);
    grid.setAssignment(1, QStringLiteral("OrderID"));
    grid.setAssignment(3, QStringLiteral("ShopEmail"));
    // The assignment row is saved as one text: the label cell, then one line per data column, each
    // ending in CRLF. Five columns give six lines, and unassigned columns give empty lines.
    assignment.speichernClick();
    EXPECT_EQ(shops.queryShops.text(QStringLiteral("ShopFeldzuweisungen")),
              QStringLiteral("Feldzuweisung\r\nOrderID\r\n\r\nShopEmail\r\n\r\n\r\n"));

    // Another file of the shop, other titles, more columns: the same targets by position.
    grid.loadDelimited("x;y;z;u;v;w;q\n1;2;3;4;5;6;7\n");
    assignment.Button4Click();
    // Saved lines are applied by position, ignoring the titles. The file now has seven data
    // columns but only five saved, so columns 6 and 7 get "[-]".
    const QStringList expected{"Feldzuweisung", "OrderID", "", "ShopEmail", "", "", "[-]", "[-]"};
    for (int c = 0; c < grid.columns(); ++c)
        EXPECT_EQ(grid.assignment(c), expected[c]) << c;

    // A text edited by hand: every line lands in its column, surplus lines are ignored.
    shops.queryShops.setValue(QStringLiteral("ShopFeldzuweisungen"), QStringLiteral("X\nOrderID\nkein Name\nShopEmail\nA\nB\nC\nD\nE\n"));
    shops.queryShops.post();
    grid.loadDelimited("a;b;c\n");
    // Without a prior Button4Click there is no label column, so loading the saved text logs the
    // load but fills nothing.
    assignment.feldzuweisungebay();
    EXPECT_TRUE(logHas(QStringLiteral("gespeicherte Feldzuweisung wird geladen")));
    EXPECT_EQ(grid.assignment(0), QString()) << "unprepared grid takes nothing";
    assignment.Button4Click();
    const QStringList handEdited{"X", "OrderID", "kein Name", "ShopEmail"};
    for (int c = 0; c < grid.columns(); ++c)
        EXPECT_EQ(grid.assignment(c), handEdited[c]) << c;
}

TEST_F(GridImportTest, FolderScanImportsEbayFilesFillsDownAndMovesThem)
{
    // Order 1001's second line has an empty name, e-mail and street but does have a SKU. Order
    // 1002 has no article number. The last line has no order id at all.
    const QStringList first{
        kEbayTitles,
        ebayLine("1001", "Erika Muster", " Erika.MUSTER@Example.DE", "Hauptstr. 1", "ABC-1", "2"),
        ebayLine("1001", "", "", "", "ABC-2", "1", "31.12.2023", "SKU-9"),
        ebayLine("1002", "Otto Normal", "otto@example.de", "Weg 2", "", "1"),
        ebayLine("", "Leer", "leer@example.de", "Weg 3", "X-1"),
    };
    // A name with spaces, quotes and an umlaut must appear in the log with its full path and still
    // be moved.
    writeFile(input + QStringLiteral("a Bericht \"Dezember\" Müller.csv"), ansi(first));
    // The same order again in a UTF-8 file with byte-order mark, and one new order.
    const QStringList second{kEbayTitles, ebayLine("1001", "Erika Muster", "e@x.de", "Hauptstr. 1", "ABC-1"),
                             ebayLine("1003", "Änne Groß", "a@x.de", "Gasse 3", "ABC-3")};
    // UTF-8 with a byte-order mark and bare LF breaks. Its row for order 1001 meets an order
    // already imported from the first file.
    writeFile(input + QStringLiteral("b.CSV"), "\xEF\xBB\xBF" + second.join(QStringLiteral("\n")).toUtf8());
    // Only .csv names, in any letter case, are scanned; this .txt file stays where it is.
    writeFile(input + QStringLiteral("c.txt"), "nicht gemeint");

    intake.importebay();

    // No assignment is saved yet, so the report rules are loaded and then stored.
    EXPECT_TRUE(logHas(QStringLiteral("Default Feldzuweisung wird geladen")));
    EXPECT_TRUE(logHas(input + QStringLiteral("a Bericht \"Dezember\" Müller.csv")));
    EXPECT_TRUE(logHas(QStringLiteral("Import Ebay abgeschlossen")));
    EXPECT_TRUE(messages.isEmpty());

    const auto o1 = rowsOf(QStringLiteral("1001"));
    ASSERT_EQ(o1.size(), 2u) << "the second file's row of a known order is skipped";
    EXPECT_EQ(o1[0].value("ShopEmail").toString(), QStringLiteral("erika.muster@example.de"));
    EXPECT_EQ(o1[1].value("ShopNachname").toString(), QStringLiteral("Erika Muster")) << "filled down";
    EXPECT_EQ(o1[1].value("ShopStrasse").toString(), QStringLiteral("Hauptstr. 1"));
    // A non-empty SKU in the column assigned ShopANAlternativ replaces the article number of that
    // row.
    EXPECT_EQ(o1[1].value("ShopArtikelnummer").toString(), QStringLiteral("SKU-9")) << "ShopANAlternativ";
    EXPECT_EQ(o1[0].value("ShopArtikelnummer").toString(), QStringLiteral("ABC-1"));
    // The doubled quotes and the enclosing quotes are removed, while the separator inside the
    // quotes stays part of the text.
    EXPECT_EQ(o1[0].value("ShopArtikelbeschreibung").toString(), QStringLiteral("Becher; 0,3 l \"blau\""));
    EXPECT_DOUBLE_EQ(o1[0].value("ShopAnzahl").toDouble(), 2);
    // The currency text is dropped on either side and a comma decimal is read: "EUR 12,50" gives
    // 12.5, "4,95 EUR" gives 4.95 and "19 %" gives 19.
    EXPECT_DOUBLE_EQ(o1[0].value("ShopEinzelpreis").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(o1[0].value("ShopGesamtVersandkosten").toDouble(), 4.95);
    EXPECT_DOUBLE_EQ(o1[0].value("ShopMWSTSatz").toDouble(), 19);
    // The country "Germany" is replaced by its German name, and the country code is set as well.
    EXPECT_EQ(o1[0].value("ShopLand").toString(), QStringLiteral("Deutschland"));
    EXPECT_EQ(o1[0].value("Laenderkuerzel").toString(), QStringLiteral("DE"));
    EXPECT_EQ(db::toDateTime(o1[0].value("ShopDatum")).date(), QDate(2023, 12, 31));
    EXPECT_EQ(o1[0].value("ShopOrderNummer").toString(), QStringLiteral("T-1001"));
    EXPECT_EQ(o1[0].value("ShopBezeichnung").toString(), shopName);
    EXPECT_EQ(o1[0].value("OrderVelmoZB").toInt(), 2);
    EXPECT_TRUE(rowsOf(QStringLiteral("1002")).empty()) << "an empty article number skips the row";
    const auto o3 = rowsOf(QStringLiteral("1003"));
    ASSERT_EQ(o3.size(), 1u);
    EXPECT_EQ(o3[0].value("ShopNachname").toString(), QStringLiteral("Änne Groß"));
    // Two rows for 1001 plus one for 1003 make three. Order 1002 and the line without an order id
    // add nothing.
    EXPECT_EQ(rowCount(), 3);

    const QString done = input + QStringLiteral("verarbeitet/");
    EXPECT_TRUE(QFile::exists(done + QStringLiteral("a Bericht \"Dezember\" Müller.csv")));
    EXPECT_TRUE(QFile::exists(done + QStringLiteral("b.CSV")));
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("c.txt")));
    const QString saved = shops.queryShops.text(QStringLiteral("ShopFeldzuweisungen"));
    // The label line, then one line per report column, 19 in all, gives 20 CRLFs. The second
    // column, the member name, is assigned ShopExternalRefCode.
    EXPECT_TRUE(saved.startsWith(QStringLiteral("Feldzuweisung\r\nOrderID\r\nShopExternalRefCode\r\n")));
    EXPECT_EQ(saved.count(QStringLiteral("\r\n")), 20) << "the rules' assignment is saved by the first import";

    // The last file's grid shows what happened: order 1003 green, the known 1001 red.
    EXPECT_EQ(grid.colour(2, 1), CellColour::Red);
    EXPECT_EQ(grid.colour(3, 1), CellColour::Green);

    // Dropped again: nothing is doubled.
    writeFile(input + QStringLiteral("b.CSV"), "\xEF\xBB\xBF" + second.join(QStringLiteral("\n")).toUtf8());
    intake.importebay();
    EXPECT_EQ(rowCount(), 3);
    // The moved copy already exists under verarbeitet, so the re-dropped file is logged and stays
    // in the input folder.
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("b.CSV"))) << "a name already in verarbeitet is not replaced";
    EXPECT_TRUE(logHas(QStringLiteral("bereits vorhanden und bleibt im Eingangsordner")));
}

TEST_F(GridImportTest, AnOrderIsWrittenWholeOrNotAtAllAndTheScanGoesOn)
{
    // Order 2002's second row has an unreadable date. Order 2003 follows it in the same file.
    const QStringList bad{kEbayTitles, ebayLine("2001", "A", "a@x.de", "S 1", "P-1"),
                          ebayLine("2002", "B", "b@x.de", "S 2", "P-2"),
                          ebayLine("2002", "B", "b@x.de", "S 2", "P-3", "1", "kein Datum"),
                          ebayLine("2003", "C", "c@x.de", "S 3", "P-4")};
    writeFile(input + QStringLiteral("1.csv"), ansi(bad));
    writeFile(input + QStringLiteral("2.csv"), ansi({kEbayTitles, ebayLine("3001", "D", "d@x.de", "S 4", "P-5")}));
    // Unattended, the error is logged instead of shown, and the scan continues with the next file.
    unattendedRun = true;

    intake.importebay();

    EXPECT_EQ(rowsOf(QStringLiteral("2001")).size(), 1u);
    EXPECT_TRUE(rowsOf(QStringLiteral("2002")).empty()) << "the order with the bad date is rolled back";
    // Reading stops at the failing order, so 2003 is not written either, although its own row is
    // valid.
    EXPECT_TRUE(rowsOf(QStringLiteral("2003")).empty());
    EXPECT_EQ(rowsOf(QStringLiteral("3001")).size(), 1u) << "the next file is read";
    EXPECT_TRUE(logHas(QStringLiteral("Datei ") + input + QStringLiteral("1.csv, Zeile 4, Feld ShopDatum)")));
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("1.csv"))) << "a file not imported whole stays";
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("verarbeitet/2.csv")));
    EXPECT_TRUE(logHas(QStringLiteral("Import Ebay abgeschlossen")));

    // Mended and read again: what is in is not doubled, the rest comes.
    writeFile(input + QStringLiteral("1.csv"), ansi(QStringList(bad).replaceInStrings("kein Datum", "30.12.2023")));
    intake.importebay();
    EXPECT_EQ(rowsOf(QStringLiteral("2001")).size(), 1u);
    EXPECT_EQ(rowsOf(QStringLiteral("2002")).size(), 2u);
    EXPECT_EQ(rowsOf(QStringLiteral("2003")).size(), 1u);
}

TEST_F(GridImportTest, AMissingOrderIdAssignmentIsLoggedInTheUnattendedRunAndShownToAPerson)
{
    // A saved assignment in which no column is OrderID.
    shops.queryShops.setValue(QStringLiteral("ShopFeldzuweisungen"), QStringLiteral("Feldzuweisung\r\n[-]\r\n[-]\r\n[-]\r\nShopEmail"));
    shops.queryShops.post();
    writeFile(input + QStringLiteral("x.csv"), ansi({kEbayTitles, ebayLine("4001", "A", "a@x.de", "S", "P")}));

    unattendedRun = true;
    intake.importebay();
    EXPECT_TRUE(messages.isEmpty()) << "nothing waits for a person";
    // The unattended log names both the shop and the file. The file stays, and no rows are
    // written.
    EXPECT_TRUE(logHas(QStringLiteral("Das Feld OrderID muss zugewiesen sein (Shop eBay O'Neil, Datei ") + input
                       + QStringLiteral("x.csv)")));
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("x.csv")));
    EXPECT_EQ(rowCount(), 0);

    unattendedRun = false;
    // With a person present, the same problem shows a message and then throws SilentAbort.
    EXPECT_THROW(intake.importebay(), SilentAbort);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Das Feld OrderID muss zugewiesen sein")});
}

TEST_F(GridImportTest, BadFilesAreLoggedAndLeftInPlace)
{
    // A spreadsheet shop sharing the same input folder; select() makes it the current shop for
    // importxls.
    addShop(QStringLiteral("Tabellen"), QStringLiteral("ExcelDatei"), input);
    select(QStringLiteral("Tabellen"));
    const std::vector<std::vector<QVariant>> sheet{
        {QStringLiteral("Verkaufsprotokollnummer"), QStringLiteral("E-Mail des Käufers"), QStringLiteral("Artikelnummer"),
         QStringLiteral("Stückzahl")},
        {QStringLiteral("5001"), QStringLiteral("x@y.de"), QStringLiteral("A-1"), 3.0}};
    writeFile(input + QStringLiteral("gut.xls"), xlsFile(sheet));
    writeFile(input + QStringLiteral("leer.xls"), QByteArray());
    writeFile(input + QStringLiteral("seite.xls"), "<html><body><table><tr><td>1</td></tr></table></body></html>");
    writeFile(input + QStringLiteral("text.xls"), "Verkaufsprotokollnummer;E-Mail des Käufers\r\n1;a@b.de\r\n");
    // The second argument of xlsFile yields a file that the intake reports as password-protected.
    writeFile(input + QStringLiteral("geheim.xls"), xlsFile(sheet, true));

    intake.importxls();

    const auto rows = rowsOf(QStringLiteral("5001"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].value("ShopAnzahl").toDouble(), 3);
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("verarbeitet/gut.xls")));
    const struct {
        const char* file;
        const char* reason;
    } refused[] = {{"leer.xls", "ist leer"},
                   {"seite.xls", "ist keine Excel-Datei, sondern eine HTML-Seite"},
                   {"text.xls", "ist keine Excel-Datei, sondern eine Textdatei (CSV)"},
                   {"geheim.xls", "ist kennwortgeschützt"}};
    // Each refused file stays in place, and the log line gives its name and its reason.
    for (const auto& r : refused) {
        EXPECT_TRUE(QFile::exists(input + QString::fromUtf8(r.file))) << r.file;
        EXPECT_TRUE(logHas(QString::fromUtf8(r.file) + QLatin1Char(' ') + QString::fromUtf8(r.reason))) << r.file;
    }
    EXPECT_TRUE(logHas(QStringLiteral("Import ExcelDatei abgeschlossen")));
}

TEST_F(GridImportTest, EmptyHeaderOnlyAndGrowingFiles)
{
    writeFile(input + QStringLiteral("leer.csv"), QByteArray());
    writeFile(input + QStringLiteral("kopf.csv"), ansi({kEbayTitles}));
    writeFile(input + QStringLiteral("waechst.csv"), ansi({kEbayTitles}));
    // The timer's append lands 20 ms into the 300 ms settle wait. This works only because the
    // intake lets queued events run while it waits.
    intake.settleMs = 300;
    QTimer::singleShot(20, [this] {
        QFile f(input + QStringLiteral("waechst.csv"));
        f.open(QIODevice::Append);
        f.write("6001;...\r\n");
    });

    intake.importebay();

    EXPECT_TRUE(logHas(QStringLiteral("leer.csv nicht eingelesen: leer.csv ist leer")));
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("leer.csv")));
    // A file holding only titles has nothing to import, so it counts as done and is moved.
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("verarbeitet/kopf.csv"))) << "nothing to import, done";
    EXPECT_TRUE(logHas(QStringLiteral("waechst.csv wird noch geschrieben")));
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("waechst.csv")));
    // The appended line is never read, because the growing file is skipped for this scan.
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(GridImportTest, AuctionStudioUpdatesTheFirstRowOfAKnownOrderAndKeepsOneRowPerOrder)
{
    orders.openForShop();
    OrderPosition first{{QStringLiteral("OrderID"), QStringLiteral("A-1")}, {QStringLiteral("ShopNachname"), QStringLiteral("Alt")},
                        {QStringLiteral("ShopLand"), QStringLiteral("Germany")}};
    OrderPosition second{{QStringLiteral("OrderID"), QStringLiteral("A-1")}, {QStringLiteral("ShopNachname"), QStringLiteral("Zweite")},
                         {QStringLiteral("ShopLand"), QStringLiteral("Germany")}};
    // Two rows of order A-1 already exist before the grid import.
    orders.writeOrder({first, second});
    loadOrderFile("Nr;Name;Mail;Datum;Preis\n"
                  "A-1;Neu;N@X.DE;31.12.2023;EUR 3.90\n"
                  "B-1;Erster;b@x.de;01.01.2024;1\n"
                  "B-1;Zweiter;;;2\n"
                  "B-1;Dritter;c@x.de;;3\n",
                  {"OrderID", "ShopNachname", "ShopEmail", "ShopDatum", "ShopEinzelpreis"});

    // Order B-1's second row has an empty date cell, which stops the import with ImportStopped.
    EXPECT_THROW(intake.importGrid(GridImport::Variant::AuctionStudio), ImportStopped)
        << "an empty date cell is no date";
    // One of the two rows, whichever the order's sort gives first, is updated; the other stays.
    auto a = rowsOf(QStringLiteral("A-1"));
    ASSERT_EQ(a.size(), 2u);
    if (a[1].value("ShopNachname").toString() == QLatin1String("Neu"))
        std::swap(a[0], a[1]);
    EXPECT_EQ(a[0].value("ShopNachname").toString(), QStringLiteral("Neu"));
    EXPECT_EQ(a[0].value("ShopEmail").toString(), QStringLiteral("n@x.de"));
    EXPECT_DOUBLE_EQ(a[0].value("ShopEinzelpreis").toDouble(), 3.9);
    EXPECT_EQ(a[0].value("ShopLand").toString(), QStringLiteral("Deutschland")) << "the row's own country, by the rule";
    EXPECT_TRUE(a[1].value("ShopNachname").toString() == QLatin1String("Alt")
                || a[1].value("ShopNachname").toString() == QLatin1String("Zweite"));
    EXPECT_EQ(a[1].value("ShopLand").toString(), QStringLiteral("Germany")) << "the other row is not touched";
    // Row 2 of the grid is the file's first data row, the A-1 update.
    EXPECT_EQ(grid.colour(2, 1), CellColour::Green) << "updated, then marked by the post in column 1";
    EXPECT_TRUE(rowsOf(QStringLiteral("B-1")).empty()) << "the order with the bad row is not written";

    // Unassigning the date column lets B-1 through on the second run.
    grid.setAssignment(4, QStringLiteral("[-]"));
    intake.importGrid(GridImport::Variant::AuctionStudio);
    const auto b = rowsOf(QStringLiteral("B-1"));
    ASSERT_EQ(b.size(), 1u) << "one row per order";
    EXPECT_EQ(b[0].value("ShopNachname").toString(), QStringLiteral("Dritter"));
    EXPECT_EQ(b[0].value("ShopEmail").toString(), QStringLiteral("c@x.de"));
    EXPECT_DOUBLE_EQ(b[0].value("ShopEinzelpreis").toDouble(), 3);
    // No column is assigned ShopAnzahl, so it keeps its default of 0.
    EXPECT_DOUBLE_EQ(b[0].value("ShopAnzahl").toDouble(), 0) << "no quantity column: the default";
    EXPECT_TRUE(b[0].value("ShopDatum").isNull());
    EXPECT_EQ(grid.colour(3, 1), CellColour::Green);
    EXPECT_EQ(grid.colour(4, 1), CellColour::Green);
    EXPECT_TRUE(logHas(QStringLiteral("Import abgeschlossen")));
}

TEST_F(GridImportTest, BridgeAnswerImportReadsItsOwnFormsAndVirtueMartStatus)
{
    // A shop of a second kind with no input folder; its kind triggers the customer status checked
    // below.
    addShop(QStringLiteral("VM"), QStringLiteral("VirtueMart"), QString());
    select(QStringLiteral("VM"));
    grid.loadDelimited("virtuemart_order_id;email;modified_on;order_shipment;products_tax;customers_country;delivery_country\n"
                       "77;a@b.de;2023-12-31 18:05:00;4,95 EUR;19;Austria;germany\n");
    assignment.stringgridvorbereiten();
    import.btnimportstartenClick();
    const auto r = rowsOf(QStringLiteral("77"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value("ShopCustomersStatus").toString(), QStringLiteral("3"));
    // modified_on is split into two fields: the date at midnight and the time 18:05.
    EXPECT_EQ(db::toDateTime(r[0].value("ShopDatum")), QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
    EXPECT_EQ(db::toDateTime(r[0].value("ShopUhrzeit")).time(), QTime(18, 5));
    // "4,95 EUR" gives 0 because this import does not strip the currency.
    EXPECT_DOUBLE_EQ(r[0].value("ShopGesamtVersandkosten").toDouble(), 0) << "no EUR removal here";
    EXPECT_DOUBLE_EQ(r[0].value("ShopMWSTSatz").toDouble(), 0) << "the bridge import does not know the tax rate";
    EXPECT_EQ(r[0].value("ShopLand").toString(), QStringLiteral("Österreich"));
    EXPECT_EQ(r[0].value("ShopLaenderkuerzel").toString(), QStringLiteral("AT"));
    // Country rules match exact text only, so "Austria" is translated but lower-case "germany" is
    // stored unchanged.
    EXPECT_EQ(r[0].value("ShopLieferLand").toString(), QStringLiteral("germany")) << "the rule is exact";
    // The last column, delivery_country, gets no colour; column 1 is marked green.
    EXPECT_EQ(grid.colour(2, grid.columns() - 1), CellColour::None);
    EXPECT_EQ(grid.colour(2, 1), CellColour::Green);

    grid.loadDelimited("orders_id;customers_name\n1;x\n");
    assignment.stringgridvorbereiten();
    // This file has no column assigned ShopEmail, which this import requires.
    EXPECT_THROW(import.btnimportstartenClick(), MissingAssignment);
    EXPECT_EQ(messages.last(), QStringLiteral("Das Feld ShopEmail muss zugewiesen sein"));
}

TEST_F(GridImportTest, AFileChosenOnPageSchritt2MovesOnlyAfterItsImport)
{
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.path() + QStringLiteral("/Auswahl.csv");
    writeFile(chosen, ansi({kEbayTitles, ebayLine("8001", "A", "a@x.de", "S", "P")}));
    shops.queryShops.setValue(QStringLiteral("OrdnerDateiEingang"), h.home() + QStringLiteral("Ordner"));
    shops.queryShops.post();

    // The stored folder has no trailing slash, so the sibling created is "Ordnerverarbeitet"
    // rather than a subfolder.
    EXPECT_EQ(intake.prepareFileChoice(), h.home() + QStringLiteral("Ordner"));
    EXPECT_TRUE(QFileInfo(h.home() + QStringLiteral("Ordnerverarbeitet")).isDir());
    // Only .csv choices load the grid; any other extension leaves it untouched.
    intake.btnimportdateiClick(elsewhere.path() + QStringLiteral("/andere.txt"));
    EXPECT_EQ(grid.rows(), 0) << "another extension changes nothing";

    intake.btnimportdateiClick(chosen);
    // Cell (0,1) holds the first title, which shows the grid is already prepared with its label
    // column.
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral("Verkaufsprotokollnummer"));
    EXPECT_TRUE(QFile::exists(chosen)) << "still there until its orders are in";
    assignment.applyRules(targets::ebayReportRules());
    intake.importGrid(GridImport::Variant::Ebay);
    EXPECT_EQ(rowsOf(QStringLiteral("8001")).size(), 1u);
    EXPECT_FALSE(QFile::exists(chosen));
    // The chosen file moves only after importGrid, into the folder that prepareFileChoice created.
    EXPECT_TRUE(QFile::exists(h.home() + QStringLiteral("Ordnerverarbeitet/Auswahl.csv")));
}

TEST_F(GridImportTest, FolderPickersStoreTheInputFolder)
{
    // This picker stores the folder without its trailing slash and posts at once, leaving the
    // query in Browse state.
    intake.btnEbayOrdnerClick(QStringLiteral("/daten/ebay/"));
    EXPECT_EQ(shops.queryShops.state(), DataSet::State::Browse);
    EXPECT_EQ(erp().scalar(QStringLiteral("SELECT OrdnerDateiEingang FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung=?"),
                           {shopName}).toString(),
              QStringLiteral("/daten/ebay"));
    EXPECT_EQ(intake.folderPickerStart(), QStringLiteral("/daten/ebay"));
    // This picker keeps the trailing slash and leaves the change in Edit state until the next
    // post.
    intake.buttonExportOrdnerClick(QStringLiteral("/daten/diverse"));
    EXPECT_EQ(shops.queryShops.state(), DataSet::State::Edit) << "stored with the next post";
    EXPECT_EQ(shops.queryShops.text(QStringLiteral("OrdnerDateiEingang")), QStringLiteral("/daten/diverse/"));
}

TEST_F(GridImportTest, ARefusedPostRollsTheWholeOrderBack)
{
    // SQLite trigger that aborts any insert whose article number is BOOM.
    erp().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AuftragImport WHEN NEW.ShopArtikelnummer = 'BOOM' "
                              "BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"));
    writeFile(input + QStringLiteral("r.csv"), ansi({kEbayTitles, ebayLine("7001", "A", "a@x.de", "S", "P-1"),
                                                     ebayLine("7002", "B", "b@x.de", "S", "P-2"),
                                                     ebayLine("7002", "B", "b@x.de", "S", "BOOM")}));
    intake.importebay();
    EXPECT_EQ(rowsOf(QStringLiteral("7001")).size(), 1u);
    EXPECT_TRUE(rowsOf(QStringLiteral("7002")).empty()) << "the first row of the order is rolled back too";
    // The log gives Zeile 3, the line where order 7002 begins, even though the refused row is the
    // next one.
    EXPECT_TRUE(logHas(QStringLiteral("Import abgebrochen (Datei ") + input + QStringLiteral("r.csv, Zeile 3): ")));
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("r.csv")));
}

TEST_F(GridImportTest, ManualFilesAreTakenByTheirExtensionAndTheManualSpreadsheetUsesOnlyASavedAssignment)
{
    const std::vector<std::vector<QVariant>> sheet{
        {QStringLiteral("Verkaufsprotokollnummer"), QStringLiteral("E-Mail des Käufers"), QStringLiteral("Artikelnummer")},
        {QStringLiteral("9001"), QStringLiteral("x@y.de"), QStringLiteral("A-1")}};
    const QString xls = h.home() + QStringLiteral("hand.xls");
    writeFile(xls, xlsFile(sheet));
    writeFile(h.home() + QStringLiteral("hand.xlsx"), xlsFile(sheet));

    // A name ending in .xlsx is not treated as .xls, so nothing is loaded.
    intake.btnXLSmanuellClick(h.home() + QStringLiteral("hand.xlsx"));
    EXPECT_EQ(grid.rows(), 0) << "a name ending in .xlsx is not taken";
    // Picking a spreadsheet by hand uses only a saved assignment. With none saved, OrderID is
    // missing and the file stays.
    EXPECT_THROW(intake.btnXLSmanuellClick(xls), MissingAssignment) << "no eBay rules by hand";
    EXPECT_EQ(messages, QStringList{QStringLiteral("Das Feld OrderID muss zugewiesen sein")});
    EXPECT_TRUE(QFile::exists(xls));

    const QString csv = h.home() + QStringLiteral("hand.CSV");
    writeFile(csv, ansi({kEbayTitles, ebayLine("9002", "A", "a@x.de", "S", "P")}));
    intake.btnebayClick(h.home() + QStringLiteral("hand.txt"));
    EXPECT_TRUE(rowsOf(QStringLiteral("9002")).empty());
    // With the saved text cleared, the hand-picked .CSV gets the report rules.
    shops.queryShops.setValue(QStringLiteral("ShopFeldzuweisungen"), QString());
    shops.queryShops.post();
    intake.btnebayClick(csv);
    EXPECT_EQ(rowsOf(QStringLiteral("9002")).size(), 1u) << "capital extension taken, eBay rules applied";
    // A file picked by hand is not moved, unlike one from the input folder.
    EXPECT_TRUE(QFile::exists(csv)) << "a file chosen by hand is not moved";
}
