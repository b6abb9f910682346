// The page "Schritt 2" driven offscreen: range pickers, pick lists that save, the imports.
#include "support/Harness.h"

#include "exchange/grid/GridPage.h"
#include "ui/exchange/ExchangeWindow.h"
#include "widgets/WindowHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Fixture that starts the harness, stores an AuctionStudio shop "Auktionen" whose input folder is
// Eingang under the harness home, opens the online-shop window and moves to that shop, so every
// test begins on its row.
class Schritt2PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start();
        input = h.home() + QStringLiteral("Eingang/");
        QDir().mkpath(input);
        h.dm().ADOConnection1.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, "
                                                  "OrdnerDateiEingang) VALUES ('Auktionen', 'AuctionStudio', ?)"),
                                   {input});
        // Messages meant for a person are collected in messages instead of being shown, so tests
        // can assert on exactly what would have been displayed, and an empty list means nobody was
        // asked anything.
        h.program.Windows->ShowMessage = [this](const QString& m) { messages << m; };
        h.form().ActOnlineShopsExecute();
        window = h.program.DatenaustauschOnlineShops.get();
        // An ASSERT inside SetUp ends the test before its body when the shop row cannot be found,
        // so no test runs against another shop.
        ASSERT_TRUE(window->datenaustausch.shops.queryShops.locate(QStringLiteral("ShopBezeichnung"), QStringLiteral("Auktionen")));
    }

    // Looks a widget up by object name anywhere below the window; when none matches it records a
    // non-fatal failure and returns nullptr, so each missing name is reported and the test goes
    // on.
    template <class T>
    T* w(const char* name)
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "missing " << name;
        return found;
    }

    GridPage& page() { return window->datenaustausch.schritt2; }

    // An "Ebay" shop marked for the run whose input folder holds one report "bericht.csv";
    // a non-empty assignment replaces the default one.
    QString addEbayShop(const QString& shop, const QString& assignment = {})
    {
        // The report's one data row gets an order id built from the last character of the shop
        // name, e.g. "Ebay B" gives "B-1", which is how the tests tell the shops' rows apart.
        const QString folder = h.home() + shop + QLatin1Char('/');
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("bericht.csv"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("Verkaufsprotokollnummer;E-Mail des Käufers;Artikelnummer\r\n") + shop.right(1)
                 + QStringLiteral("-1;k@x.de;P-1\r\n")).toUtf8());
        db::Connection& erp = h.dm().ADOConnection1;
        erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, OrdnerDateiEingang, "
                                "AutomatischerImport) VALUES (?, 'Ebay', ?, 1)"),
                 {shop, folder});
        if (!assignment.isEmpty())
            erp.exec(QStringLiteral("UPDATE AuftragImportShopEinstellungen SET ShopFeldzuweisungen = ? WHERE ShopBezeichnung = ?"),
                     {assignment, shop});
        // The window's shop query is refreshed so the row just inserted is seen by the page and by
        // the automatic run.
        window->datenaustausch.shops.queryShops.refresh();
        page().intake.settleMs = 0;
        return folder + QStringLiteral("bericht.csv");
    }

    // True when any captured log line contains the text as a substring, so callers can match a
    // fixed part of a longer line.
    bool logHas(const QString& part)
    {
        const QStringList log = h.logLines();
        return std::any_of(log.begin(), log.end(), [&part](const QString& l) { return l.contains(part); });
    }

    Harness h;
    QString input;
    QStringList messages;
    TDatenaustauschOnlineShops* window = nullptr;
};

} // namespace

TEST_F(Schritt2PageTest, AChosenFileIsPreparedAssignedByPickListsImportedAndThenMoved)
{
    const QString file = h.home() + QStringLiteral("Auktion 1.csv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Nr;Mail;Name\r\nA-1;a@x.de;Erste\r\nA-2;b@x.de;Zweite\r\nA-3;c@x.de;Dritte\r\n");
    }
    page().intake.btnimportdateiClick(file);

    // With a header and three data rows the pickers offer three line numbers, von starts at 2 and
    // bis at 4, and both labels report 3.
    auto* von = w<QComboBox>("combozeilevon");
    auto* bis = w<QComboBox>("combozeilebis");
    EXPECT_EQ(von->count(), 3);
    EXPECT_EQ(von->currentText(), QStringLiteral("2"));
    EXPECT_EQ(bis->currentText(), QStringLiteral("4"));
    EXPECT_EQ(w<QLabel>("Label1")->text(), QStringLiteral("3"));
    EXPECT_EQ(w<QLabel>("Label2")->text(), QStringLiteral("3"));

    // A pick in the assignment row is saved for the shop at once.
    auto* view = w<QTableView>("AdvStringGrid1");
    // Row 1 of the grid holds one pick list per column; in Qt setCurrentIndex alone does not emit
    // activated, so the signal is emitted by hand to act like a person's choice, which is what
    // saves the assignment.
    const auto pick = [&](int column, const QString& target) {
        auto* box = qobject_cast<QComboBox*>(view->indexWidget(view->model()->index(1, column)));
        ASSERT_NE(box, nullptr) << column;
        EXPECT_EQ(box->maxVisibleItems(), 30);
        const int at = box->findText(target);
        ASSERT_GE(at, 0) << target.toStdString();
        box->setCurrentIndex(at);
        emit box->activated(at);
    };
    pick(1, QStringLiteral("OrderID"));
    pick(2, QStringLiteral("ShopEmail"));
    pick(3, QStringLiteral("ShopNachname"));
    // The saved text is the heading Feldzuweisung followed by one target per column, each ended by
    // CRLF.
    EXPECT_EQ(h.dm().ADOConnection1.scalar(QStringLiteral("SELECT ShopFeldzuweisungen FROM AuftragImportShopEinstellungen "
                                                         "WHERE ShopBezeichnung='Auktionen'")).toString(),
              QStringLiteral("Feldzuweisung\r\nOrderID\r\nShopEmail\r\nShopNachname\r\n"));

    bis->setEditText(QStringLiteral("3"));
    w<QPushButton>("btnImportAuctionStudio")->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.dm().ADOConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toInt(), 2);
    EXPECT_EQ(view->model()->index(2, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 128, 0));
    EXPECT_FALSE(view->model()->index(4, 1).data(Qt::BackgroundRole).isValid()) << "outside the range";
    // After a successful import the chosen file is gone from its place and appears under
    // verarbeitet in the shop's input folder.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("verarbeitet/Auktion 1.csv")));
}

TEST_F(Schritt2PageTest, ARefusedImportIsShownToThePerson)
{
    // With no assignment made the first click is refused with the OrderID message; once OrderID
    // and ShopEmail are set, the non-numeric von value "zwei" produces a second message about the
    // line numbers instead.
    page().AdvStringGrid1.loadDelimited("Nr;Name\n1;x\n");
    page().assignment.Button4Click();
    w<QPushButton>("btnImportAuctionStudio")->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Das Feld OrderID muss zugewiesen sein")});

    page().AdvStringGrid1.setAssignment(1, QStringLiteral("OrderID"));
    page().AdvStringGrid1.setAssignment(2, QStringLiteral("ShopEmail"));
    w<QComboBox>("combozeilevon")->setEditText(QStringLiteral("zwei"));
    w<QPushButton>("btnImportAuctionStudio")->click();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].contains(QStringLiteral("keine gültigen Zeilennummern")));
}

TEST_F(Schritt2PageTest, TheUnattendedRunLogsAMissingAssignmentAndGoesOnWithTheNextShop)
{
    // [-] in the first place leaves column 1 unassigned, so shop A's report lacks OrderID while
    // shop B keeps the default assignment.
    const QString noOrderId = QStringLiteral("Feldzuweisung\r\n[-]\r\nShopEmail\r\n");
    const QString fileA = addEbayShop(QStringLiteral("Ebay A"), noOrderId);
    addEbayShop(QStringLiteral("Ebay B"));

    // The automatic run must not stop at shop A: its failure goes to the log with shop and file,
    // A's report stays in place, and B's row B-1 is imported and its report moved.
    window->automatik.ausfuehrungautomatik();

    EXPECT_TRUE(messages.isEmpty()) << "nothing waits for a person";
    EXPECT_TRUE(logHas(QStringLiteral("Das Feld OrderID muss zugewiesen sein (Shop Ebay A, Datei ") + fileA + QLatin1Char(')')));
    EXPECT_TRUE(QFile::exists(fileA));
    EXPECT_EQ(h.dm().ADOConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport WHERE OrderID='B-1'")).toInt(), 1);
    EXPECT_TRUE(QFile::exists(h.home() + QStringLiteral("Ebay B/verarbeitet/bericht.csv")));
    EXPECT_TRUE(logHas(QStringLiteral("Automatischer Import abgeschlossen")));
}

TEST_F(Schritt2PageTest, AClickOnShopimportStartenShowsAMissingAssignmentToThePerson)
{
    const QString file = addEbayShop(QStringLiteral("Ebay A"), QStringLiteral("Feldzuweisung\r\n[-]\r\nShopEmail\r\n"));
    ASSERT_TRUE(window->datenaustausch.shops.queryShops.locate(QStringLiteral("ShopBezeichnung"), QStringLiteral("Ebay A")));

    // The same missing assignment started by the button reaches the person as a message and is not
    // logged in the automatic run's form; nothing is imported and the file stays.
    w<QPushButton>("btnShopimportStarten")->click();

    EXPECT_EQ(messages, QStringList{QStringLiteral("Das Feld OrderID muss zugewiesen sein")});
    EXPECT_FALSE(logHas(QStringLiteral("(Shop Ebay A, Datei "))) << "shown, not only logged";
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(h.dm().ADOConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toInt(), 0);
}
