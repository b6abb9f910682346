/*
 * Runs the unattended import end to end through a test harness and checks it by its log. Three
 * shop rows take part in the run: two are served by fake Shopware servers, and the middle one
 * points at a port with no listener. A click on the schedule's button starts the run. The test
 * then waits until the exchange window logs its closing, checks the run's log lines in order and
 * reads back the imported rows. A second click, and a second test with the window already open,
 * check that each request runs again and leaves the window hidden.
 */
#include "support/Harness.h"

#include "core/Schedule.h"
#include "ui/exchange/ExchangeWindow.h"
#include "fakes/ShopwareServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Reads the literal as UTF-8, so log texts with umlauts such as "nächster" compare equal to what
// the program writes.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Builds the JSON of one order with one detail line, all derived from id. For id 1000 the order id
// is 1000, the transaction id is "T1000", the detail id is 10001 (the id with a 1 appended) and
// the detail number is "1000".
std::string order(int id)
{
    const std::string n = std::to_string(id);
    return R"({"id":)" + n + R"(,"shopId":1,"partnerId":"","transactionId":"T)" + n
        + R"(","internalComment":"","orderTime":"2026-12-09T14:35:07","currency":"EUR","invoiceAmount":10,)"
        + R"("invoiceShipping":0,"billing":{"lastName":"Muster","firstName":"Erika","zipCode":"12345","city":"Berlin",)"
        + R"("street":"Hauptstr. 1","country":{"iso":"DE"}},"details":[{"id":)" + n + R"(1,"orderId":)" + n
        + R"(,"number":")" + n + R"(","articleNumber":"A-1","articleName":"Becher","quantity":1,"price":10,"taxRate":19}]})";
}

// A port on which nothing listens.
quint16 closedPort()
{
    // Listening without a port lets the system pick a free local port. After close() the port is
    // known to be free, so a connection to it is refused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// The day's log from the first line that starts with `from`, without date and time.
QStringList linesFrom(const QStringList& log, const QString& from, int occurrence = 1)
{
    QStringList out;
    int seen = 0;
    for (const QString& line : log) {
        // Drops the first two space-separated fields, the date and the time, and keeps the rest of
        // the line.
        const QString text = line.section(QLatin1Char(' '), 2);
        // Counting starts at the occurrence-th matching line. From there every later line is kept,
        // including later matches, so occurrence 2 returns the second run and everything after it.
        if (text.startsWith(from))
            ++seen;
        if (seen >= occurrence)
            out.append(text);
    }
    return out;
}

// Polls the condition while letting the event loop run in slices of up to 50 ms, so timers and
// network replies make progress. It checks once more after the timeout, so the result always
// reflects the final state.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace

TEST(UnattendedRun, AFailingShopIsLoggedAndTheRunGoesOnToItsEnd)
{
    Harness h;
    h.start();
    ShopwareServer first("api", "pw");
    ShopwareServer third("api", "pw");
    first.addOrder(1000, order(1000));
    third.addOrder(3000, order(3000));
    // Every row has ShopAbOrderNummer 0 and AutomatischerImport 1, so all three shops take part in
    // the automatic run and start from the first order.
    const QString insert = q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                             "ApiUserName, ApiPassword, Shop_ID, ShopAbOrderNummer, AutomatischerImport) "
                             "VALUES (?, 'Shopware', ?, 'api', 'pw', 1, 0, 1)");
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(insert, {q("A-Laden"), first.baseUrl()});
    // Connections to this shop fail, which is the failing shop the run has to log and then step
    // past.
    erp.exec(insert, {q("B-Laden"), q("http://127.0.0.1:%1/api/").arg(closedPort())});
    erp.exec(insert, {q("C-Laden"), third.baseUrl()});

    const auto closedLines = [&h] {
        return h.logLines().filter(q("Fenster DatenaustauschOnlineShops wird geschlossen")).size();
    };
    h.form().schedule().AdvGlowButton4Click();
    // One closing line marks the end of the first run.
    ASSERT_TRUE(waitFor([&] { return closedLines() == 1; }));

    QStringList run = linesFrom(h.logLines(), q("Durchlauf Automatik beginnt"));
    // Keeps only the run's frame lines, so other detail in the log does not change the count.
    run = run.filter(QRegularExpression(q("^(Durchlauf|Start Import|QTimer|Automatischer|nächster|Fenster|AbOrderNo)")));
    // Ten lines: the run start, three shop starts, two AbOrderNo lines from A and C, the QTimer
    // line for B, the completion line, the next planned run and the window's closing.
    ASSERT_EQ(run.size(), 10) << run.join(q("\n")).toStdString();
    EXPECT_EQ(run.mid(0, 5), (QStringList{q("Durchlauf Automatik beginnt"), q("Start Import Shop A-Laden"),
                                          q("AbOrderNo gesetzt auf: 1000"), q("Start Import Shop B-Laden"),
                                          run.at(4)}));
    EXPECT_TRUE(run.at(4).startsWith(q("QTimer / "))) << run.at(4).toStdString();
    EXPECT_EQ(run.mid(5, 2), (QStringList{q("Start Import Shop C-Laden"), q("AbOrderNo gesetzt auf: 3000")}));
    EXPECT_EQ(run.at(7), q("Automatischer Import abgeschlossen"));
    EXPECT_TRUE(run.at(8).startsWith(q("nächster geplanter Lauf ")));
    EXPECT_EQ(run.at(9), q("Fenster DatenaustauschOnlineShops wird geschlossen"));

    // Only A and C wrote rows. B wrote nothing, and its failure did not stop C.
    QSqlQuery rows = erp.exec(q("SELECT ShopBezeichnung FROM AuftragImport ORDER BY ShopBezeichnung"));
    QStringList shops;
    while (rows.next())
        shops.append(rows.value(0).toString());
    EXPECT_EQ(shops, (QStringList{q("A-Laden"), q("C-Laden")}));
    // The window object stays alive after the run and is only hidden.
    ASSERT_TRUE(h.program.DatenaustauschOnlineShops);
    EXPECT_FALSE(h.program.DatenaustauschOnlineShops->isVisible());

    // The next request opens the window again and runs again.
    h.form().schedule().AdvGlowButton4Click();
    ASSERT_TRUE(waitFor([&] { return closedLines() == 2; }));
    // The second run starts all three shops again, the failing one included.
    EXPECT_EQ(linesFrom(h.logLines(), q("Durchlauf Automatik beginnt"), 2).filter(q("Start Import Shop ")).size(), 3);
}

TEST(UnattendedRun, ARequestFindsTheWindowLeftOpen)
{
    Harness h;
    h.start();
    // Opens the exchange window by hand before the scheduled request arrives.
    h.form().ActOnlineShopsExecute();
    ASSERT_TRUE(h.program.DatenaustauschOnlineShops && h.program.DatenaustauschOnlineShops->isVisible());

    h.form().schedule().AdvGlowButton4Click();
    ASSERT_TRUE(waitFor([&] {
        return h.logLines().filter(q("Fenster DatenaustauschOnlineShops wird geschlossen")).size() == 1;
    }));
    // Once the run is over, the flag for the automatic run is back at 0.
    EXPECT_EQ(h.program.ctx.Automatiklauf, 0);
    EXPECT_FALSE(h.program.DatenaustauschOnlineShops->isVisible());
}
