/*
 * Drives the online-shops exchange window of a fully started program on its article pages. The
 * fixture seeds two plain articles, one set holding two of A-1 and one shop with the article
 * number prefix L-, then opens the window. Each test switches pages through the tab widget and
 * finds widgets by object name. It then checks grids, ERP tables, exported files, message boxes
 * and uploads to a local FTP server.
 */
#include "ui/exchange/ExchangeWindow.h"
#include "fakes/FtpServer.h"
#include "support/Harness.h"
#include "support/ModalBoxes.h"
#include "widgets/DataGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QValidator>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

class ArticlePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start();
        db::Connection& erp = h.dm().ADOConnection1;
        // Three shop-source articles: A-1, A-2 and the set S-1, whose only position holds two of
        // A-1; all three reach the candidate and export grids, and only the set reaches the set
        // grids.
        erp.exec(q("INSERT INTO Artikel (Artikelnummer, Artikelueberschrift, Verkaufspreis, ShopQuelle, ArtikelSet) VALUES "
                   "('A-1', 'Becher', 19.99, 1, 0), ('A-2', 'Teller', 5, 1, 0), ('S-1', 'Set', 30, 1, 1)"));
        erp.exec(q("INSERT INTO ArtikelSetPositionen (ReferenzArtikelnummer, PosNr, Artikelnummer, Menge) "
                   "VALUES ('S-1', 1, 'A-1', 2)"));
        // The prefix L- is what turns A-2 into the shop number L-A-2 and A-1 into L-A-1 below.
        erp.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, Artikelnummerpraefix) "
                   "VALUES ('Laden', 'Shopware', 'L-')"));
        h.form().ActOnlineShopsExecute();
    }

    TDatenaustauschOnlineShops& window() { return *h.program.DatenaustauschOnlineShops; }

    template <class T>
    T* w(const char* name)
    {
        // A missing widget is recorded as a non-fatal failure and null is returned, so callers
        // that dereference it need an ASSERT first.
        T* found = window().findChild<T*>(q(name));
        if (!found)
            ADD_FAILURE() << "missing " << name;
        return found;
    }

    // The Seite value is used as the tab index, so the enum's order has to follow the tabs.
    void showPage(Seite page) { w<QTabWidget>("AdvPageControl1")->setCurrentIndex(static_cast<int>(page)); }

    Harness h;
};

} // namespace

TEST_F(ArticlePages, CandidatesAreAddedToTheShopsList)
{
    showPage(Seite::ArtikelInShops);
    auto* candidates = w<QTableWidget>("wwDBGrid8");
    ASSERT_EQ(candidates->rowCount(), 3);
    // Rows 0 and 1 are the two plain articles, since S-1 is the one left after adding.
    candidates->selectRow(0);
    candidates->selectRow(1);
    w<QAction>("MarkierteArtikelhinzufgen1")->trigger();

    // Three candidates minus the two added leave one; the shop list grid then holds two records,
    // and A-2's shop number is the prefix plus its own number.
    EXPECT_EQ(candidates->rowCount(), 1);
    EXPECT_EQ(candidates->item(0, 0)->text(), q("S-1"));
    EXPECT_EQ(w<grid::DataGrid>("wwDBGrid7")->dataSet().recordCount(), 2);
    EXPECT_EQ(h.dm().ADOConnection1.scalar(q("SELECT ShopArtikelnummer FROM ShopArtikel WHERE Artikelnummer='A-2'")).toString(),
              q("L-A-2"));
}

TEST_F(ArticlePages, ExportButtonsWriteTheFilesAndAnnounceThem)
{
    showPage(Seite::ExportArtikel);
    auto* grid = w<grid::DataGrid>("wwDBGrid4");
    EXPECT_EQ(grid->dataSet().recordCount(), 3);
    EXPECT_EQ(grid->columns().front().field, q("Artikelnummer"));
    w<QPushButton>("AdvToolBarButton1")->click();

    showPage(Seite::ArtikelsetVerknuepfungen);
    EXPECT_EQ(w<grid::DataGrid>("wwDBGrid1")->dataSet().recordCount(), 1);
    w<QPushButton>("AdvToolBarButton8")->click();

    showPage(Seite::ArtikelsetUebersicht);
    EXPECT_EQ(w<grid::DataGrid>("wwDBGrid6")->dataSet().recordCount(), 1);
    EXPECT_EQ(w<grid::DataGrid>("wwDBGrid5")->dataSet().recordCount(), 1);
    w<QPushButton>("AdvToolBarButton6")->click();

    const QString folder = window().datenaustausch.shops.Exportpfad;
    // One file per button press gives three CSV files in the shop's export folder.
    EXPECT_EQ(QDir(folder).entryList({q("*.csv")}, QDir::Files).size(), 3);
    // The box named Meldung is still visible after the click returns, so it was shown without
    // blocking; its text names the last file written, the set descriptions export.
    auto* message = w<QMessageBox>("Meldung");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains(q("Datei wurde erstellt: ") + folder + q("ExportArtikelsetsBeschreibung_")));
}

TEST_F(ArticlePages, ComputedColumnsAndTheColumnChoiceMakeTheArticleFile)
{
    // A-1 gets a gross price of 23.79 beside its net 19.99, giving the computed columns numbers to
    // show.
    h.dm().ADOConnection1.exec(q("UPDATE Artikel SET VerkaufspreisBrutto = 23.79 WHERE Artikelnummer = 'A-1'"));
    showPage(Seite::ExportArtikel);
    auto* grid = w<grid::DataGrid>("wwDBGrid4");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->titleMenu());
    DataSet& ds = grid->dataSet();
    ASSERT_TRUE(ds.locate(q("Artikelnummer"), q("A-1")));
    const auto cell = [&](const char* field) {
        return grid->model()->index(ds.currentRow(), grid->gridModel().fieldIndex(q(field))).data().toString();
    };
    // Computed columns of the built-in layout show their values.
    EXPECT_EQ(cell("MWSt"), q("3,8"));
    EXPECT_EQ(cell("BerechneterVerkaufspreisNetto"), q("19,99"));
    EXPECT_FALSE(grid->isColumnHidden(grid->gridModel().fieldIndex(q("MWSt"))));

    // The title menu adds a computed column the layout lacked and takes a data column away.
    QMenu* menu = grid->createTitleMenu(q("Artikelnummer"), &window());
    QMenu* choice = menu->findChild<QMenu*>(q("Spaltenauswahl"));
    ASSERT_NE(choice, nullptr);
    // Actions are matched by their text, so ArtikelnummerMitPraefix and Warengruppe are each
    // triggered once.
    for (QAction* a : choice->actions()) {
        if (a->text() == q("ArtikelnummerMitPraefix") || a->text() == q("Warengruppe"))
            a->trigger();
    }
    // Shop prefix plus article number: L- and A-1 give L-A-1, in a column appended at the end.
    EXPECT_EQ(cell("ArtikelnummerMitPraefix"), q("L-A-1"));
    ASSERT_EQ(grid->columns().back().field, q("ArtikelnummerMitPraefix"));

    // The file has the grid's columns.
    w<QPushButton>("AdvToolBarButton1")->click();
    const QString path = window().datenaustausch.articles.exporter.ExportdateiShopArtikel;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split(q("\r\n"));
    // The expected title row is each grid column's title in quotes, joined by semicolons, in the
    // grid's column order.
    QStringList titles;
    for (const grid::Column& c : grid->columns())
        titles << q("\"") + c.title + q("\"");
    EXPECT_EQ(lines.value(0), titles.join(QLatin1Char(';')));
    EXPECT_FALSE(lines.value(0).contains(q("Warengruppe")));
    bool a1 = false;
    // A-1's line starts with its number, the first column, and ends with L-A-1, the column added
    // last.
    for (const QString& line : lines)
        a1 = a1 || (line.startsWith(q("\"A-1\";")) && line.endsWith(q(";\"L-A-1\"")));
    EXPECT_TRUE(a1) << lines.join(q("\n")).toStdString();

    // The saved layout brings the chosen columns back on the next activation.
    w<QPushButton>("AdvToolBarButton3")->click();
    showPage(Seite::ArtikelInShops);
    showPage(Seite::ExportArtikel);
    EXPECT_EQ(grid->columns().back().field, q("ArtikelnummerMitPraefix"));
    EXPECT_EQ(grid->columns().size(), titles.size());
}

// "FTP-Upload" pressed by a person: each way an upload fails is shown to the person as well as
// logged; an upload that went through shows nothing.
TEST_F(ArticlePages, UploadButtonTellsThePersonWhyTheUploadFailed)
{
    FtpServer server(q("shop"), q("geheim"));
    DataSet& shop = window().datenaustausch.shops.queryShops;
    const struct {
        bool exported;
        const char* password; // nullptr: no server named
        const char* shown;    // nullptr: no message
    } cases[] = {
        {false, nullptr, "Keine Datei angegeben"},
        {true, nullptr, "FTP-Server ist nicht angegeben"},
        {true, "falsch", "FTP-Server konnte nicht verbunden werden"},
        {true, "geheim", nullptr},
    };
    showPage(Seite::ExportArtikel);
    // The cases run in order and share state: only the first runs before any export, and the last,
    // successful upload is the one compared after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown ? c.shown : "hochgeladen");
        if (c.exported)
            w<QPushButton>("AdvToolBarButton1")->click();
        // A null password pointer leaves FTP_SERVER NULL, which is the no-server case; otherwise
        // the local server is named with the case's password.
        h.dm().ADOConnection1.exec(q("UPDATE AuftragImportShopEinstellungen SET FTP_SERVER=?, FTP_Benutzer='shop', "
                                     "FTP_Passwort=?, FTP_Port=?, FTP_SSL=0, FTP_Passiv=1, FTP_Binary=1"),
                                   {c.password ? QVariant(q("127.0.0.1")) : QVariant(), q(c.password ? c.password : ""),
                                    server.port()});
        // Refreshing the window's shop query lets the upload read the updated settings row.
        shop.refresh();
        // With no answer named, every box is accepted; a successful upload opens none.
        const std::vector<ShownBox> boxes = answerBoxes([&] { w<QPushButton>("AdvToolBarButton7")->click(); });
        if (!c.shown) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // Each failure shows exactly one box, whose text starts with the common heading followed
        // by the case's reason.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.startsWith(q("Die Datei wurde nicht hochgeladen:\n") + q(c.shown)))
            << boxes[0].text.toStdString();
    }
    const QString written = window().datenaustausch.articles.exporter.ExportdateiShopArtikel;
    QFile sent(server.root() + QFileInfo(written).fileName());
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    QFile local(written);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll(), local.readAll());
}

// The set overview shows prices and quantities in the ERP's own number formats.
TEST_F(ArticlePages, SetOverviewUsesTheErpNumberFormats)
{
    // Both formats force two decimals, which the grids show with German separators.
    h.dm().ADOConnection1.exec(q("INSERT INTO Zahlenformatierung (Datenfeld, Formatierung) VALUES "
                                 "('Verkaufspreis', '#,##0.00'), ('Menge', '0.00')"));
    showPage(Seite::ArtikelsetUebersicht);
    const auto cell = [&](const char* gridName, const char* field) {
        auto* g = w<grid::DataGrid>(gridName);
        return g->model()->index(0, g->gridModel().fieldIndex(q(field))).data().toString();
    };
    // Row 0 of each grid is the only set and its only position: price 30 becomes 30,00 and
    // quantity 2 becomes 2,00.
    EXPECT_EQ(cell("wwDBGrid6", "Verkaufspreis"), q("30,00"));
    EXPECT_EQ(cell("wwDBGrid5", "Menge"), q("2,00"));
}

// Numbers typed in the German form into the edits of the article pages reach the ERP as
// numbers: the price rule reads the parameter, and nothing but a number can be typed.
TEST_F(ArticlePages, TypedGermanNumbersAreStoredAsNumbers)
{
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(q("INSERT INTO ShopArtikel (ShopBezeichnung, Artikelnummer, PreisBerechnung, ShopVKNetto, "
               "BerechnungsParameter) VALUES ('Laden', 'A-1', 7, 0, 0)"));
    const struct {
        Seite page;
        const char* edit;
        const char* post;
        const char* stored; // the column, read back as text with its SQLite type
        const char* expected;
    } cases[] = {
        {Seite::ArtikelInShops, "editBerechnungsParameter", "btnShopArtikelPost",
         "SELECT typeof(BerechnungsParameter) || ' ' || BerechnungsParameter || ' ' || ShopVKNetto FROM ShopArtikel",
         "real 10.5 17.89"},
        {Seite::ExportArtikel, "editEXP_Inhalt", "btnExportUebernehmen",
         "SELECT typeof(EXP_Inhalt) || ' ' || EXP_Inhalt FROM Artikel WHERE Artikelnummer='A-1'", "real 10.5"},
    };
    // Each case types 10,5 into one edit, posts it and reads the column back with typeof, so text
    // stored as "10,5" would not match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        showPage(c.page);
        auto* edit = w<QLineEdit>(c.edit);
        ASSERT_NE(edit, nullptr);
        QString letters = q("zehn");
        int at = 0;
        // Letters must be refused outright, not accepted as intermediate input.
        EXPECT_EQ(edit->validator()->validate(letters, at), QValidator::Invalid);
        edit->setText(q("10,5"));
        // setText does not emit textEdited, which Qt sends only for user edits, so the test emits
        // it to act like typing.
        emit edit->textEdited(edit->text());
        w<QPushButton>(c.post)->click();
        // "real" shows the value was stored as a number; in the first case the price rule also
        // rewrote ShopVKNetto.
        EXPECT_EQ(erp.scalar(q(c.stored)).toString(), q(c.expected));
        EXPECT_EQ(edit->text(), q("10,5"));
    }
}

// The window stays responsive during an upload: a second press of "FTP-Upload" meanwhile is
// refused and told, and the first upload goes on and arrives whole.
TEST_F(ArticlePages, ASecondUploadWhileOneRunsIsRefused)
{
    FtpServer server(q("shop"), q("geheim"));
    h.dm().ADOConnection1.exec(q("UPDATE AuftragImportShopEinstellungen SET FTP_SERVER='127.0.0.1', "
                                 "FTP_Benutzer='shop', FTP_Passwort='geheim', FTP_Port=?, FTP_SSL=0, FTP_Passiv=1, "
                                 "FTP_Binary=1"),
                               {server.port()});
    window().datenaustausch.shops.queryShops.refresh();
    showPage(Seite::ExportArtikel);
    w<QPushButton>("AdvToolBarButton1")->click();
    auto* upload = w<QPushButton>("AdvToolBarButton7");
    // The upload's first log line lets the window's events through, the second press with them.
    QThread::msleep(60);
    // Queued before the first click, this second click can only run once the running upload lets
    // events through.
    QTimer::singleShot(0, upload, [upload] { upload->click(); });
    const std::vector<ShownBox> boxes = answerBoxes([&] { upload->click(); });
    // Only the refused second press opens a box; the first upload, which goes through, shows
    // nothing.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, q("Die Datei wurde nicht hochgeladen:\nEs läuft bereits eine FTP-Übertragung"));
    const QString written = window().datenaustausch.articles.exporter.ExportdateiShopArtikel;
    QFile sent(server.root() + QFileInfo(written).fileName());
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    QFile local(written);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    // The first upload was not disturbed: the server's copy equals the local file byte for byte.
    EXPECT_EQ(sent.readAll(), local.readAll());
}
