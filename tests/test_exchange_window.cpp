#include "core/GF.h"
#include "ui/exchange/ExchangeWindow.h"
#include "exchange/ShopKinds.h"
#include "widgets/DataGrid.h"
#include "platform/text/IniFile.h"
#include "support/Harness.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class ExchangeWindowTest : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }

    TDatenaustauschOnlineShops& open()
    {
        h.form().ActOnlineShopsExecute();
        return *h.program.DatenaustauschOnlineShops;
    }

    template <class T>
    T* w(const QString& name)
    {
        T* found = h.program.DatenaustauschOnlineShops->findChild<T*>(name);
        if (!found)
            ADD_FAILURE() << "missing " << name.toStdString();
        return found;
    }

    void trigger(const char* action) { w<QAction>(QString::fromLatin1(action))->trigger(); }

    void type(const char* edit, const QString& text)
    {
        auto* e = w<QLineEdit>(QString::fromLatin1(edit));
        e->setText(text);
        emit e->textEdited(text);
    }

    // Picks an item as the user does.
    void choose(const QString& box, int index)
    {
        auto* b = w<QComboBox>(box);
        ASSERT_GE(index, 0) << box.toStdString();
        b->setCurrentIndex(index);
        emit b->activated(index);
    }

    QSqlQuery shopRow(const QString& columns, const QString& shop)
    {
        QSqlQuery q = h.dm().ADOConnection1.exec(
            QStringLiteral("SELECT %1 FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung=?").arg(columns), {shop});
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
            EXPECT_EQ(tabs->isTabVisible(i), tab && tabs->widget(i)->objectName() == QLatin1String(tab->name))
                << kind.toStdString() << " / " << tabs->widget(i)->objectName().toStdString();
        }
        if (tab) {
            EXPECT_EQ(currentKindTab(), QLatin1String(tab->name));
        }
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

    trigger("DBAdvToolBarButton25");
    type("wwDBEdit1", QStringLiteral("O'Neil Shop"));
    for (const QString& k : shopkinds::all()) {
        kind->setCurrentIndex(kind->findText(k));
        expectKind(k);
    }
    kind->setEditText(QStringLiteral("Shopware 5"));
    expectKind(QStringLiteral("Shopware 5"));
    kind->setCurrentIndex(kind->findText(QStringLiteral("Ebay")));
    trigger("DBAdvToolBarButton27");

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
    EXPECT_EQ(currentKindTab(), QStringLiteral("TabOxid"));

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
    EXPECT_EQ(w<QLabel>(QStringLiteral("lblExportpfad"))->text(), h.program.ctx.ExportShopArtikelpfad + "MeinShop10/");

    int n = 0;
    for (const char* method : {"Vorkasse", "PayPal", "PayPal", "Rechnung"})
        erp.exec(QStringLiteral("INSERT INTO AuftragImport (ID, ShopBezeichnung, OrderID, ShopZahlungArt) "
                                "VALUES (?, ?, ?, ?)"),
                 {QStringLiteral("ID%1").arg(++n), shop, QStringLiteral("10%1").arg(n), QString::fromLatin1(method)});
    w<QPushButton>(QStringLiteral("btnaktualisiereneinstellungen2"))->click();
    auto* zb = w<grid::DataGrid>(QStringLiteral("wwDBGrid9"));
    EXPECT_EQ(zb->model()->rowCount(), 3);
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT VelmoZB FROM ShopZB WHERE ShopZahlungArt=?"), {QStringLiteral("Vorkasse")})
                  .toInt(),
              2);
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT COUNT(*) FROM ShopZB WHERE VelmoZB=0")).toInt(), 2);

    w<QCheckBox>(QStringLiteral("check_LangtextMitArtikelset"))->click();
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
        choose(QString::fromLatin1(l.box), box->findData(QString::fromLatin1(l.value)));
    }
    w<QCheckBox>(QStringLiteral("Weitere_Artikelexport_aktiv"))->click();
    trigger("DBAdvToolBarButton27");

    QSqlQuery q = shopRow(QStringLiteral("Sonstige_Einstellungen, Artikelexport_aktiv"), shop);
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
    const char* const captions[] = {"Grundeinstellungen Shops", "Schritt 2   ", "Verarbeitung",
                                    "weitere Einstellungen (Import/Export)", "Export Artikel für Shop",
                                    "Artikelset-Verknüpfungen", "Artikelset-Übersicht", "Artikel in Shops",
                                    "Aus Shop importierte Artikel"};
    ASSERT_EQ(pages->count(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(captions[i]));
    EXPECT_EQ(w<QComboBox>(QStringLiteral("combozb"))->currentData().toString(), QStringLiteral("1"));

    pages->setCurrentIndex(static_cast<int>(Seite::Verarbeitung));
    EXPECT_EQ(w<grid::DataGrid>(QStringLiteral("wwDBGrid3"))->model()->rowCount(), 1);
    // The row had no customer address: it is built and differs from the empty delivery address.
    EXPECT_EQ(w<QLabel>(QStringLiteral("wwDBEdit6"))->palette().color(QPalette::Window), QColor(0xFF, 0xA8, 0xA8));
    EXPECT_EQ(erp.scalar(QStringLiteral("SELECT Kundenanschrift FROM AuftragImport")).toString(),
              QStringLiteral("Muster\r\nWeg 1\r\n \r\n"));

    window.close();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(IniFile(h.home() + QStringLiteral("AuctionStudio.INI"))
                  .readString(QStringLiteral("AutionStudio"), QStringLiteral("Zahlungsbedingung"), QString()),
              QStringLiteral("1"));
    EXPECT_TRUE(h.logLines().filter(QStringLiteral("Fenster OnlineShops geöffnet")).size() == 1);

    EXPECT_EQ(&open(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(pages->currentIndex(), static_cast<int>(Seite::Grundeinstellungen));
    EXPECT_EQ(h.logLines().filter(QStringLiteral("Fenster OnlineShops geöffnet")).size(), 2);
}

} // namespace
