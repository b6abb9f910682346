/*
 * Runs the benchmarks' shop peer in a forked child process and drives the program's order import
 * against it. PeerProcess forks, and the child fills a server with generated orders and writes its
 * port back over a pipe. The parent's constructor blocks until that line arrives. Each call to
 * requests() sends one byte and reads the child's report: the count of challenged requests, then
 * the accepted paths up to an "end" line. Shopware5Bench builds the program on a harness and
 * stores one shop's settings pointing at the given URL, then times imports and counts imported
 * rows.
 */
#include "Shopware5Bench.h"

#include "core/GF.h"
#include "fakes/ShopwareServer.h"

#include <QElapsedTimer>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

std::string benchOrderJson(int id, int positions)
{
    const std::string n = std::to_string(id);
    std::string details;
    for (int i = 1; i <= positions; ++i) {
        // Position ids are id*10+i, so id 7 with 3 positions gives 71, 72 and 73. A comma goes
        // before every position but the first.
        details += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(id * 10 + i) + R"(,"orderId":)" + n
            + R"(,"number":")" + n + R"(","articleNumber":"ART-)" + std::to_string(i)
            + R"(","articleName":"Becher","quantity":2,"price":12.50,"taxRate":19})";
    }
    return R"({"id":)" + n + R"(,"number":")" + n + R"(","shopId":1,"partnerId":"","transactionId":"T-)" + n
        + R"(","internalComment":"","orderTime":"2026-12-09T14:35:07+0100","currency":"EUR","invoiceAmount":75.0,)"
        + R"("invoiceShipping":4.9,"orderStatus":{"id":0,"name":"open","description":"Offen"},)"
        + R"("payment":{"id":5,"description":"Rechnung"},"paymentStatus":{"id":17,"description":"Offen"},)"
        + R"("billing":{"customerId":7,"lastName":"Muster","firstName":"Erika","company":"","zipCode":"12345",)"
        + R"("city":"Berlin","street":"Hauptstr. 1","phone":"","country":{"iso":"DE"}},)"
        + R"("shipping":{"lastName":"Muster","firstName":"Erika","company":"","zipCode":"12345","city":"Berlin",)"
        + R"("street":"Hauptstr. 1","country":{"iso":"DE"}},"customer":{"email":"erika@example.org"},)"
        + R"("dispatch":{"name":"DHL"},"details":[)" + details + "]}";
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time are summed, with seconds and microseconds added separately. For
    // example, 1 s 600000 µs plus 0 s 500000 µs give 2.1 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MB.
    return usage.ru_maxrss / 1024.0;
}

namespace {

// The peer's side: serves until the benchmark closes its pipe, and on each byte 'r' reports
// the requests it got.
[[noreturn]] void servePeer(int orders, int firstId, int positions, int commands, FILE* reports)
{
    {
        ShopwareServer server("api-user", "geheim");
        for (int i = 0; i < orders; ++i)
            server.addOrder(firstId + i, benchOrderJson(firstId + i, positions));
        // This first line is the one the parent's constructor waits for.
        std::fprintf(reports, "%d\n", server.port());
        std::fflush(reports);
        char command = 0;
        // A read returning 0 means the parent closed its end, which ends the loop and then the
        // child.
        while (::read(commands, &command, 1) == 1) {
            const auto all = server.requests();
            const auto accepted = server.authorizedRequests();
            // Challenged requests are counted as all requests minus the authorized ones.
            std::fprintf(reports, "%zu\n", all.size() - accepted.size());
            for (const auto& r : accepted)
                std::fprintf(reports, "%s%s%s\n", r.path.substr(5).c_str(), r.query.empty() ? "" : "?", r.query.c_str());
            std::fprintf(reports, "end\n");
            std::fflush(reports);
        }
    }
    // _Exit skips atexit handlers and stdio flushing of state copied from the parent. The server
    // has already been destroyed when its block ended.
    std::_Exit(0);
}

QString readLine(FILE* in)
{
    char line[4096];
    // End of file means the child has closed its side. Lines longer than 4095 bytes would be
    // split.
    if (!std::fgets(line, sizeof line, in))
        throw std::runtime_error("the peer process is gone");
    return QString::fromUtf8(line).trimmed();
}

} // namespace

PeerProcess::PeerProcess(int orders, int firstId, int positions)
{
    int commands[2];
    int reports[2];
    if (::pipe(commands) != 0 || ::pipe(reports) != 0)
        throw std::runtime_error("no pipe for the peer process");
    // servePeer never returns, so only the parent runs the lines after this block.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(commands[1]);
        ::close(reports[0]);
        servePeer(orders, firstId, positions, commands[0], ::fdopen(reports[1], "w"));
    }
    ::close(commands[0]);
    ::close(reports[1]);
    toPeer_ = commands[1];
    fromPeer_ = ::fdopen(reports[0], "r");
    // Blocks until the child's server listens and has reported its port.
    port_ = readLine(fromPeer_).toInt();
}

PeerProcess::~PeerProcess()
{
    ::close(toPeer_);
    // toPeer_ is closed first, which ends the child's read loop; waitpid then waits for the child
    // to exit.
    std::fclose(fromPeer_);
    ::waitpid(pid_, nullptr, 0);
}

QString PeerProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/").arg(port_);
}

PeerProcess::Requests PeerProcess::requests()
{
    if (::write(toPeer_, "r", 1) != 1)
        throw std::runtime_error("the peer process is gone");
    Requests r;
    r.challenged = readLine(fromPeer_).toULongLong();
    // Reads lines until the literal "end", so an accepted path equal to "end" would stop the list.
    for (QString line = readLine(fromPeer_); line != QLatin1String("end"); line = readLine(fromPeer_))
        r.accepted.push_back(line);
    return r;
}

Shopware5Bench::Shopware5Bench(const QString& baseUrl, int firstId)
    : shops(h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF),
      orders(h.dm(), *h.program.GF, shops),
      importer(h.program.ctx, h.program.log, shops, orders, [](Seite) {}, options())
{
    // The harness starts before the shop row is inserted. The shop definitions are opened only
    // after that row exists, so the opened shops include it.
    h.start();
    h.dm().ADOConnection1.exec(
        QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                       "ApiUserName, ApiPassword, Shop_ID, ShopAbOrderNummer) VALUES ('Bench', 'Shopware', ?, "
                       "'api-user', 'geheim', 1, ?)"),
        {baseUrl, firstId});
    shops.open();
    shops.refreshSettingsAndPaths();
    shops.keepPaymentMethods();
}

double Shopware5Bench::import()
{
    QElapsedTimer t;
    t.start();
    importer.importShopwareApi();
    return t.nsecsElapsed() / 1e9;
}

qint64 Shopware5Bench::rows()
{
    // Counts every row of the import table, so repeated imports on one bench add up.
    return h.dm().ADOConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toLongLong();
}
