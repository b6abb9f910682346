/*
 * Drives the online-shop exchange window as a user would, inside a Harness that starts the program
 * with its ERP database. The fixture finds widgets by object name, fires toolbar actions, types
 * into edits and picks combo items while emitting the user signals. It then checks the shop rows
 * in AuftragImportShopEinstellungen and related tables through the ERP connection. Tests cover
 * creating shops and showing each kind's tab, further settings and payment methods, the review
 * page and hiding on close. ShopListTest adds two stored shops for cancelling, deleting, refused
 * saves, import dates, hidden labels and window sizes.
 */
#include "core/GF.h"
#include "ui/exchange/ExchangeWindow.h"
#include "exchange/ShopKinds.h"
#include "widgets/DataGrid.h"
#include "platform/text/IniFile.h"
#include "support/Harness.h"
#include "support/ModalBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QTabBar>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Each test starts its own Harness. Widgets are looked up in the window object the program keeps,
// so open() must have run before w() is called.
class ExchangeWindowTest : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }

    // Runs the main form's action that shows the window. The program keeps one window object, and
    // the review test compares it by address across a reopen.
    TDatenaustauschOnlineShops& open()
    {
        h.form().ActOnlineShopsExecute();
        return *h.program.DatenaustauschOnlineShops;
    }

    template <class T>
    T* w(const QString& name)
    {
        T* found = h.program.DatenaustauschOnlineShops->findChild<T*>(name);
        // A missing name records a non-fatal failure naming it, and w() returns nullptr.
        if (!found)
            ADD_FAILURE() << "missing " << name.toStdString();
        return found;
    }

    // Triggers the QAction directly, as a toolbar click would.
    void trigger(const char* action) { w<QAction>(QString::fromLatin1(action))->trigger(); }

    void type(const char* edit, const QString& text)
    {
        auto* e = w<QLineEdit>(QString::fromLatin1(edit));
        e->setText(text);
        // QLineEdit::setText does not emit textEdited, so it is emitted by hand for handlers that
        // react only to user edits.
        emit e->textEdited(text);
    }

    // Picks an item as the user does.
    void choose(const QString& box, int index)
    {
        auto* b = w<QComboBox>(box);
        // findData and findText give -1 when nothing matches, and this check stops the helper
        // before such an index is set.
        ASSERT_GE(index, 0) << box.toStdString();
        b->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted here.
        emit b->activated(index);
    }

    QSqlQuery shopRow(const QString& columns, const QString& shop)
    {
        QSqlQuery q = h.dm().ADOConnection1.exec(
            QStringLiteral("SELECT %1 FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung=?").arg(columns), {shop});
        // Positions the query on the shop's row. A missing shop fails here, and the caller then
        // reads invalid values.
        EXPECT_TRUE(q.next());
        return q;
    }

    QString currentKindTab()
    {
        auto* tabs = w<QTabWidget>(QStringLiteral("AdvPageControl2"));
        return tabs->currentWidget()->objectName();
    }

    void expectKind(const QString& kind)
    {
        const SettingsTab* tab = shopkinds::tabFor(kind);
        auto* tabs = w<QTabWidget>(QStringLiteral("AdvPageControl2"));
        for (int i = 0; i < tabs->count(); ++i) {
            // A page is visible only when it is the tab for the kind. For a kind without a tab,
            // every page is hidden.
            EXPECT_EQ(tabs->isTabVisible(i), tab && tabs->widget(i)->objectName() == QLatin1String(tab->name))
                << kind.toStdString() << " / " << tabs->widget(i)->objectName().toStdString();
        }
        if (tab) {
            EXPECT_EQ(currentKindTab(), QLatin1String(tab->name));
        }
        // File kinds show the input-folder field and hide the shop domain and the import start
        // button; other kinds do the reverse.
        const bool file = shopkinds::isFileKind(kind);
        EXPECT_EQ(w<QWidget>(QStringLiteral("TabDiverse_OrdnerDateiEingang"))->isHidden(), !file) << kind.toStdString();
        EXPECT_EQ(w<QWidget>(QStringLiteral("TabDiverse_ShopDomain"))->isHidden(), file) << kind.toStdString();
        EXPECT_EQ(w<QWidget>(QStringLiteral("btnShopimportStarten"))->isHidden(), file) << kind.toStdString();
    }

    Harness h;
};

TEST_F(ExchangeWindowTest, ShopIsCreatedThroughTheWidgetsAndEveryKindShowsItsTab)
{
    TDatenaustauschOnlineShops& window = open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ONLINE-SHOPS (Zusatzprogramm zu VedirADEDAR)"));
    auto* kind = w<QComboBox>(QStringLiteral("wwDBComboBox1"));

    // Button 25 appends a new shop and button 27 saves it. The name carries an apostrophe, which
    // must reach the table unchanged.
    trigger("DBAdvToolBarButton25");
    type("wwDBEdit1", QStringLiteral("O'Neil Shop"));
    for (const QString& k : shopkinds::all()) {
        // Picking each kind by index, without activated, must already switch the tabs.
        kind->setCurrentIndex(kind->findText(k));
        expectKind(k);
    }
    // Text typed into the editable box selects that kind's tab as well.
    kind->setEditText(QStringLiteral("Shopware 5"));
    expectKind(QStringLiteral("Shopware 5"));
    kind->setCurrentIndex(kind->findText(QStringLiteral("Ebay")));
    trigger("DBAdvToolBarButton27");

    // Apart from name and kind, the test set nothing. The other columns come back with the values
    // a new shop receives, and AutomatischerImport is left NULL.
    QSqlQuery q = shopRow(QStringLiteral("ShopArt, ShopTabelleOrders, ZuweisungKontaktgruppe, ShopAbOrderNummer, "
                                         "ShopV3, BonusArtikelnummer, ShopScriptPfad, AutomatischerImport"),
                          QStringLiteral("O'Neil Shop"));
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Ebay"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("orders"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("[-]"));
    EXPECT_EQ(q.value(3).toInt(), 0);
    EXPECT_EQ(q.value(4).toInt(), 1);
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("0"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("/zezezudivuvA5.php"));
    EXPECT_TRUE(q.value(7).isNull());

    trigger("DBAdvToolBarButton25");
    type("wwDBEdit1", QStringLiteral("Zweiter"));
    kind->setCurrentIndex(kind->findText(QStringLiteral("OXID")));
    trigger("DBAdvToolBarButton27");
    // After the second shop is saved, its kind's page stays current.
    EXPECT_EQ(currentKindTab(), QStringLiteral("TabOxid"));

    // Button 21 brings back the first shop, whose name sorts before 'Zweiter'. The kind box, the
    // tabs and the ShopV3 box follow the newly current row.
    trigger("DBAdvToolBarButton21");
    EXPECT_EQ(w<QLabel>(QStringLiteral("DBText1"))->text(), QStringLiteral("O'Neil Shop"));
    EXPECT_EQ(kind->currentText(), QStringLiteral("Ebay"));
    expectKind(QStringLiteral("Ebay"));
    EXPECT_TRUE(w<QCheckBox>(QStringLiteral("TabDiverse_ShopV3"))->isChecked());
}

TEST_F(ExchangeWindowTest, FurtherSettingsValueListsAndPaymentMethodsAreStored)
{
    db::Connection& erp = h.dm().ADOConnection1;
    const QString shop = QStringLiteral("Mein Shop 1.0");
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt) VALUES (?, ?)"),
             {shop, QStringLiteral("Shopware")});
    erp.exec(QStringLiteral("INSERT INTO ShopZB (ShopBezeichnung, ShopZahlungArt, VelmoZB) VALUES (?, ?, ?)"),
             {shop, QStringLiteral("Vorkasse"), 2});
    open();
    // The export path ends in the shop name without blanks and dots, so 'Mein Shop 1.0' gives
    // 'MeinShop10/'.
    EXPECT_EQ(w<QLabel>(QStringLiteral("lblExportpfad"))->text(), h.program.ctx.ExportShopArtikelpfad + "MeinShop10/");

    // n numbers the orders: IDs ID1 to ID4 and order numbers 101 to 104.
    int n = 0;
    for (const char* method : {"Vorkasse", "PayPal", "PayPal", "Rechnung"})
        erp.exec(QStringLiteral("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopZahlungArt) "
                                "VALUES (?, ?, ?, ?)"),
                 {QStringLiteral("ID%1").arg(++n), shop, QStringLiteral("10%1").arg(n), QString::fromLatin1(method)});
    // The refresh collects the payment methods used by the shop's orders. There are three distinct
    // ones, so ShopZB has three rows: the existing one keeps VelmoZB 2, and the two new ones start
    // at 0.
    w<QPushButton>(QStringLiteral("btnaktualisiereneinstellungen2"))->click();
    auto* zb = w<grid::DataGrid>(QStringLiteral("wwDBGrid9"));
    EXPECT_EQ(zb->model()->rowCount(), 3);
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT VelmoZB FROM ShopZB WHERE ShopZahlungArt=?"), {QStringLiteral("Vorkasse")})
                  .toInt(),
              2);
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT COUNT(*) FROM ShopZB WHERE VelmoZB=0")).toInt(), 2);

    // The check box and the radio button are read back below as LangtextMitArtikelset and
    // VerwendeExpliziteArtikel of the stored value list.
    w<QCheckBox>(QStringLiteral("check_LangtextMitArtikelset"))->click();
    // The radio button is picked by its caption.
    for (QRadioButton* radio : h.program.DatenaustauschOnlineShops->findChildren<QRadioButton*>())
        if (radio->text() == QStringLiteral("nur diesem Shop zugeordnete Artikel exportieren"))
            radio->click();
    const struct {
        const char* box;
        const char* value;
        const char* column;
    } lists[] = {
        {"Weitere_FTP_SSL", "2", "FTP_SSL"},
        {"Weitere_FTP_Binary", "1", "FTP_Binary"},
        {"Weitere_DefaultZahlungsbedingung", "2", "DefaultZahlungsbedingung"},
    };
    for (const auto& l : lists) {
        auto* box = w<QComboBox>(QString::fromLatin1(l.box));
        // Each combo is set by its item data, which is the value later expected in the column of
        // the same entry.
        choose(QString::fromLatin1(l.box), box->findData(QString::fromLatin1(l.value)));
    }
    w<QCheckBox>(QStringLiteral("Weitere_Artikelexport_aktiv"))->click();
    trigger("DBAdvToolBarButton27");

    QSqlQuery q = shopRow(QStringLiteral("Sonstige_Einstellungen, Artikelexport_aktiv"), shop);
    // Sonstige_Einstellungen holds a value list in text form. fromText parses it for lookup by
    // key, and it also carries the shop's name.
    const Wertliste stored = Wertliste::fromText(q.value(0).toString());
    EXPECT_EQ(stored.value(QStringLiteral("LangtextMitArtikelset")), QStringLiteral("1"));
    EXPECT_EQ(stored.value(QStringLiteral("VerwendeExpliziteArtikel")), QStringLiteral("1"));
    EXPECT_EQ(stored.value(QStringLiteral("ShopBezeichnung")), shop);
    EXPECT_EQ(q.value(1).toInt(), 1);
    for (const auto& l : lists)
        EXPECT_EQ(shopRow(QString::fromLatin1(l.column), shop).value(0).toString(), QString::fromLatin1(l.value))
            << l.column;
    // The contact-group lookup offers no free text.
    EXPECT_FALSE(w<QComboBox>(QStringLiteral("Weitere_ZuweisungKontaktgruppe"))->isEditable());
}

TEST_F(ExchangeWindowTest, ReviewPageShowsTheRowsAndClosingOnlyHides)
{
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt) VALUES (?, ?)"),
             {QStringLiteral("A"), QStringLiteral("Shopware")});
    erp.exec(QStringLiteral("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopNachname, ShopStrasse, "
                            "ShopLaenderkuerzel) VALUES (?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("X1"), QStringLiteral("A"), QStringLiteral("500"), QStringLiteral("Muster"),
              QStringLiteral("Weg 1"), QStringLiteral("DE")});
    TDatenaustauschOnlineShops& window = open();
    auto* pages = w<QTabWidget>(QStringLiteral("AdvPageControl1"));
    // Captions are compared exactly, including the trailing blanks of 'Schritt 2   '.
    const char* const captions[] = {"Grundeinstellungen Shops", "Schritt 2   ", "Verarbeitung",
                                    "weitere Einstellungen (Import/Export)", "Export Artikel für Shop",
                                    "Artikelset-Verknüpfungen", "Artikelset-Übersicht", "Artikel in Shops",
                                    "Aus Shop importierte Artikel"};
    ASSERT_EQ(pages->count(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(captions[i]));
    // The payment-condition box starts on the entry with data '1', which is also what closing
    // writes to the INI file.
    EXPECT_EQ(w<QComboBox>(QStringLiteral("combozb"))->currentData().toString(), QStringLiteral("1"));

    pages->setCurrentIndex(static_cast<int>(Seite::Verarbeitung));
    // The review page lists the one imported order.
    EXPECT_EQ(w<grid::DataGrid>(QStringLiteral("wwDBGrid3"))->model()->rowCount(), 1);
    // The row had no customer address: it is built and differs from the empty delivery address.
    EXPECT_EQ(w<QLabel>(QStringLiteral("wwDBEdit6"))->palette().color(QPalette::Window), QColor(0xFF, 0xA8, 0xA8));
    // The built address joins its lines with CR LF, and its third line holds a single blank.
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT Kundenanschrift FROM AuftragImport")).toString(),
              QStringLiteral("Muster\r\nWeg 1\r\n \r\n"));

    // close only hides the window, so the same object is still there for the reopen below.
    window.close();
    EXPECT_TRUE(window.isHidden());
    // Closing writes the payment condition '1' into the INI file in the harness home.
    EXPECT_EQ(IniFile(h.home() + QStringLiteral("AuctionStudio.INI"))
                  .readString(QStringLiteral("AutionStudio"), QStringLiteral("Zahlungsbedingung"), QString()),
              QStringLiteral("1"));
    // Opening the window wrote one log line.
    EXPECT_TRUE(h.logLines().filter(QStringLiteral("Fenster OnlineShops geöffnet")).size() == 1);

    // open() returns the same object and shows it again on the first page. It also logs a second
    // opening.
    EXPECT_EQ(&open(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(pages->currentIndex(), static_cast<int>(Seite::Grundeinstellungen));
    EXPECT_EQ(h.logLines().filter(QStringLiteral("Fenster OnlineShops geöffnet")).size(), 2);
}


// Two stored shops, shown in the list by name.
class ShopListTest : public ExchangeWindowTest {
protected:
    // The two shops are inserted before the window opens, so its list loads both.
    void SetUp() override
    {
        ExchangeWindowTest::SetUp();
        for (const char* name : {"Alpha", "Beta"})
            h.dm().ADOConnection1.exec(
                QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt) VALUES (?, ?)"),
                {QString::fromLatin1(name), QStringLiteral("Shopware")});
        open();
    }

    // The dataset behind the shop list, used to read state, fields and the current row without
    // going through the grid.
    DataSet& shops() { return h.program.DatenaustauschOnlineShops->datenaustausch.shops.queryShops; }

    QStringList stored()
    {
        QStringList names;
        for (QSqlQuery q = h.dm().ADOConnection1.exec(
                 QStringLiteral("SELECT ShopBezeichnung FROM AuftragImportShopEinstellungen ORDER BY ShopBezeichnung"));
             q.next();)
            names.append(q.value(0).toString());
        return names;
    }

    QStringList listed()
    {
        QStringList names;
        auto* grid = w<grid::DataGrid>(QStringLiteral("wwDBGrid2"));
        // The dataset's field index serves as the grid's model column. The names are sorted, so
        // the list's own order does not matter.
        const int column = shops().fieldIndex(QStringLiteral("ShopBezeichnung"));
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            names.append(grid->model()->index(r, column).data().toString());
        names.sort();
        return names;
    }

    // A click on a row of the shop list.
    void clickRow(int row)
    {
        auto* grid = w<grid::DataGrid>(QStringLiteral("wwDBGrid2"));
        // Making a row current is how a click moves the list. processEvents lets the handlers that
        // follow the row change run before the test checks, including any save of the edited shop.
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
    }
};

TEST_F(ShopListTest, CancelOrDeleteOfANewShopDiscardsItAndTheListKeepsEveryStoredShop)
{
    const struct {
        const char* button;
        const char* answer;
    } ways[] = {{"DBAdvToolBarButton28", ""}, {"DBAdvToolBarButton26", "Ja"}};
    for (const auto& way : ways) {
        trigger("DBAdvToolBarButton25");
        type("wwDBEdit1", QStringLiteral("Neu"));
        answerBoxes([&] { trigger(way.button); }, QString::fromLatin1(way.answer));
        EXPECT_EQ(stored(), QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta")})) << way.button;
        EXPECT_EQ(listed(), stored()) << way.button;
        EXPECT_EQ(shops().state(), DataSet::State::Browse) << way.button;
        // After discarding, the name label shows one of the stored shops, not the discarded 'Neu'.
        EXPECT_TRUE(stored().contains(w<QLabel>(QStringLiteral("DBText1"))->text())) << way.button;
    }
    // Deleting a stored shop afterwards takes that one only.
    clickRow(0);
    // The name is taken from the dataset, because the list order is not fixed here.
    const QString first = shops().text(QStringLiteral("ShopBezeichnung"));
    answerBoxes([&] { trigger("DBAdvToolBarButton26"); }, QStringLiteral("Ja"));
    EXPECT_EQ(stored().size(), 1);
    EXPECT_FALSE(stored().contains(first));
    EXPECT_EQ(listed(), stored());
}

TEST_F(ShopListTest, DeletingAShopAsksFirst)
{
    // answerBoxes runs the action, answers each box with the given button and returns every box
    // shown, with its text and buttons.
    const std::vector<ShownBox> nein = answerBoxes([&] { trigger("DBAdvToolBarButton26"); }, QStringLiteral("Nein"));
    ASSERT_EQ(nein.size(), 1u);
    EXPECT_EQ(nein[0].text, QStringLiteral("Datensatz löschen?"));
    EXPECT_EQ(nein[0].buttons, QStringList({QStringLiteral("Ja"), QStringLiteral("Nein")}));
    EXPECT_EQ(stored().size(), 2);

    answerBoxes([&] { trigger("DBAdvToolBarButton26"); }, QStringLiteral("Ja"));
    EXPECT_EQ(stored().size(), 1);
    // With 'Ja', one of the two shops goes, and the list follows.
    EXPECT_EQ(listed(), stored());
}

TEST_F(ShopListTest, RefusedSaveShowsAGermanMessageNamingTheFieldAndKeepsTheRowInEdit)
{
    // A name of blanks only counts as empty. 'beta  ' and 'BETA' clash with Beta, because names
    // compare without regard to case and trailing blanks. byRowChange tries the save by selecting
    // the other row.
    const struct {
        bool newRow;
        const char* name;
        bool byRowChange; // saved by a click on another row of the list instead of "speichern"
        const char* says;
    } cases[] = {
        {true, "", false, "Das Feld ShopBezeichnung darf nicht leer sein."},
        {true, "   ", true, "Das Feld ShopBezeichnung darf nicht leer sein."},
        {true, "beta  ", false, "im Feld ShopBezeichnung ist bereits vergeben."},
        {false, "", false, "Das Feld ShopBezeichnung darf nicht leer sein."},
        {false, "BETA", true, "im Feld ShopBezeichnung ist bereits vergeben."},
    };
    for (const auto& c : cases) {
        const QString label = QString::fromLatin1(c.name) + (c.newRow ? " new" : " edit");
        if (c.newRow)
            trigger("DBAdvToolBarButton25");
        else
            ASSERT_TRUE(shops().locate(QStringLiteral("ShopBezeichnung"), QStringLiteral("Alpha")));
        type("wwDBEdit1", QString::fromLatin1(c.name));
        const int logLines = h.logLines().size();
        const std::vector<ShownBox> boxes = answerBoxes([&] {
            if (c.byRowChange)
                clickRow(shops().currentRow() == 0 ? 1 : 0);
            else
                trigger("DBAdvToolBarButton27");
        });
        ASSERT_EQ(boxes.size(), 1u) << label.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.says))) << boxes[0].text.toStdString();
        // The refused row stays in Insert or Edit and keeps the typed name, and the refusal adds
        // to the log.
        EXPECT_EQ(shops().state(), c.newRow ? DataSet::State::Insert : DataSet::State::Edit) << label.toStdString();
        EXPECT_EQ(w<QLineEdit>(QStringLiteral("wwDBEdit1"))->text(), QString::fromLatin1(c.name)) << label.toStdString();
        EXPECT_GT(h.logLines().size(), logLines) << label.toStdString();
        EXPECT_EQ(stored(), QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta")})) << label.toStdString();
        // Cancel, so the next case starts again from browsing Alpha and Beta.
        trigger("DBAdvToolBarButton28");
    }
}

TEST_F(ShopListTest, AnEmptyImportDateShowsAnEmptyFieldAndStaysEmpty)
{
    for (const char* kind : {"shopify", "Shopware6"}) {
        // The edit's object name is built from the kind; both kinds have an import-date field.
        const QString edit = QStringLiteral("Tab%1_Shop_UpdatedAfter")
                                 .arg(QLatin1String(kind) == QLatin1String("shopify") ? "Shopify" : "Shopware6");
        ASSERT_TRUE(shops().locate(QStringLiteral("ShopBezeichnung"), QStringLiteral("Alpha")));
        w<QComboBox>(QStringLiteral("wwDBComboBox1"))->setCurrentText(QString::fromLatin1(kind));
        auto* date = w<QDateTimeEdit>(edit);
        // A NULL date shows blank text, not a default date.
        EXPECT_TRUE(date->text().trimmed().isEmpty()) << date->text().toStdString();
        w<QCheckBox>(QStringLiteral("TabShopify_AutomatischerImport"))->click();
        trigger("DBAdvToolBarButton27");
        // The save that follows toggling the import check box must keep the date NULL.
        EXPECT_TRUE(shopRow(QStringLiteral("Shop_UpdatedAfter"), QStringLiteral("Alpha")).value(0).isNull()) << kind;

        // A stored date shows as such.
        h.dm().ADOConnection1.exec(QStringLiteral("UPDATE AuftragImportShopEinstellungen SET Shop_UpdatedAfter=? "
                                                  "WHERE ShopBezeichnung='Beta'"),
                                   {QDateTime(QDate(2026, 3, 1), QTime(8, 30))});
        // Beta was given a date directly in the table, so refresh reloads it into the dataset
        // before locating.
        shops().refresh();
        ASSERT_TRUE(shops().locate(QStringLiteral("ShopBezeichnung"), QStringLiteral("Beta")));
        w<QComboBox>(QStringLiteral("wwDBComboBox1"))->setCurrentText(QString::fromLatin1(kind));
        // Shown day first, with seconds.
        EXPECT_EQ(date->text(), QStringLiteral("01.03.2026 08:30:00"));
        // Cancel, then clear every date and reload, so the next kind starts from NULL dates again.
        trigger("DBAdvToolBarButton28");
        h.dm().ADOConnection1.exec(QStringLiteral("UPDATE AuftragImportShopEinstellungen SET Shop_UpdatedAfter=NULL"));
        shops().refresh();
    }
}

TEST_F(ShopListTest, HiddenControlsOfTheDiverseTabTakeTheirLabelsAlong)
{
    // Texts of the tab "Diverse" that belong to the database and table settings, and the one
    // of the input folder.
    const QStringList database = {QStringLiteral("Datenbank-Host"), QStringLiteral("Domain im Format: "),
                                  QStringLiteral("www.mein-shop.de"), QStringLiteral("Import ab Order-Nummer"),
                                  QStringLiteral("Tabellen-Präfix"), QStringLiteral("Tabelle für Orders (orders)"),
                                  QStringLiteral("Beispiel: /meinshop/dododovuzovE3.php")};
    const QString folder = QStringLiteral("Datenordner für neue .csv-Dateien");
    auto* tab = w<QWidget>(QStringLiteral("TabDiverse"));
    for (const char* kind : {"AuctionStudio", "osCommerce", "xtCommerce"}) {
        w<QComboBox>(QStringLiteral("wwDBComboBox1"))->setCurrentText(QString::fromLatin1(kind));
        const bool file = shopkinds::isFileKind(QString::fromLatin1(kind));
        QStringList shown;
        // isVisibleTo(tab) asks whether the label would show while the tab shows, so the check
        // works even when the tab page itself is hidden.
        for (QLabel* label : tab->findChildren<QLabel*>())
            if (label->isVisibleTo(tab))
                shown.append(label->text());
        for (const QString& text : database)
            EXPECT_EQ(shown.contains(text), !file) << kind << " " << text.toStdString();
        EXPECT_EQ(shown.contains(folder), file) << kind;
    }
}

TEST_F(ShopListTest, DefaultSizeShowsEveryTabLinkAndColumnAndReopeningKeepsTheSize)
{
    TDatenaustauschOnlineShops& window = *h.program.DatenaustauschOnlineShops;
    // The longest name a shop can have.
    trigger("DBAdvToolBarButton25");
    // 25 'W's, a wide letter, are saved so the list must make room for the longest name.
    type("wwDBEdit1", QString(25, QLatin1Char('W')));
    trigger("DBAdvToolBarButton27");
    QCoreApplication::processEvents();
    // The size after the save is the default size that the checks below hold the window to.
    const QSize size = window.size();
    EXPECT_GE(size.width(), 980);
    EXPECT_GE(size.height(), 680);
    EXPECT_LE(window.minimumSizeHint().width(), size.width());
    EXPECT_LE(window.minimumSizeHint().height(), size.height());

    for (QLabel* label : w<QWidget>(QStringLiteral("AdvPanel1"))->findChildren<QLabel*>())
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    auto* pages = w<QTabWidget>(QStringLiteral("AdvPageControl1"));
    // The last page's tab ends within the tab bar, so no tab is scrolled out of sight.
    EXPECT_LE(pages->tabBar()->tabRect(pages->count() - 1).right(), pages->tabBar()->width());
    auto* grid = w<grid::DataGrid>(QStringLiteral("wwDBGrid2"));
    const int kind = shops().fieldIndex(QStringLiteral("ShopArt"));
    // The ShopArt column ends inside the viewport.
    EXPECT_LE(grid->columnViewportPosition(kind) + grid->columnWidth(kind), grid->viewport()->width());

    // Path fields show a path of the usual length whole.
    const QString path = QStringLiteral("/home/haendler/RavudAzoro/Eingang/Ebay-Bestellungen/");
    w<QComboBox>(QStringLiteral("wwDBComboBox1"))->setCurrentText(QStringLiteral("osCommerce"));
    for (const char* name : {"TabDiverse_ShopScriptPfad", "TabDiverse_OrdnerDateiEingang"}) {
        auto* edit = w<QLineEdit>(QString::fromLatin1(name));
        edit->setText(path);
        QCoreApplication::processEvents();
        // horizontalAdvance gives the path's pixel width in the edit's font, which must fit within
        // the contents rectangle.
        EXPECT_LT(edit->fontMetrics().horizontalAdvance(path), edit->contentsRect().width()) << name;
    }
    trigger("DBAdvToolBarButton28");

    // Three rounds of close and open; each reopen must keep the size from the first showing.
    for (int i = 0; i < 3; ++i) {
        window.close();
        open();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), size);
    }
}

} // namespace
