#include "core/AppContext.h"
#include "core/InternetCheck.h"
#include "support/Harness.h"
#include "fakes/Listening.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

// An IP-echo page on 127.0.0.1.
class EchoPage {
public:
    explicit EchoPage(std::string page)
    {
        server_.Get("/myip.php", [page](const httplib::Request&, httplib::Response& res) {
            res.set_content(page, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = listenInBackground(server_);
    }
    ~EchoPage()
    {
        server_.stop();
        thread_.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/myip.php").arg(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

struct Machine {
    Machine(const QString& echoUrl) : ctx(clock)
    {
        ctx.Programmpfad = dir.path() + QLatin1Char('/');
        ctx.ProgrammIni = std::make_unique<IniFile>(ctx.Programmpfad + QStringLiteral("RavudAzoro.ini"));
        ctx.ProgrammIni->writeString(QStringLiteral("Hersteller"), QStringLiteral("IPEcho"), echoUrl);
    }
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 12, 10), QTime(10, 0))};
    AppContext ctx;
};

TEST(InternetCheck, ScanOfTheEchoPage)
{
    struct Case {
        const char* page;
        const char* address;
    };
    for (const Case& c : {Case{"<p>Ihre IP</p><p>ADR1.2.3.4</p>", "1.2.3.4"},
                          Case{"IP ADR 5.6.7.8 </b>", " 5.6.7.8 "}, Case{"ADR 1.2.3.4</p> IP", ""},
                          Case{"ADR 9.9.9.9</p><p>IP ADR1.2.3.4</p>", "1.2.3.4"}, Case{"IP ADR1.2.3.4", ""},
                          Case{"nichts", ""}}) {
        EXPECT_EQ(ipFromEchoPage(QString::fromLatin1(c.page)), QString::fromLatin1(c.address)) << c.page;
    }
}

TEST(InternetCheck, FetchesTheLoopbackPage)
{
    EchoPage page("<html><body>Ihre IP-ADR1.2.3.4</body></html>");
    Machine online(page.url());
    EXPECT_TRUE(checkinternetconnection(online.ctx));
    EXPECT_EQ(online.ctx.IPAdresse, QStringLiteral("1.2.3.4"));

    EchoPage wrongOrder("<html>ADR 1.2.3.4</p> IP</html>");
    Machine noMarker(wrongOrder.url());
    noMarker.ctx.IPAdresse = QStringLiteral("alt");
    EXPECT_FALSE(checkinternetconnection(noMarker.ctx));
    EXPECT_EQ(noMarker.ctx.IPAdresse, QString());
}

TEST(InternetCheck, UnreachableOrSwitchedOffIsNoInternet)
{
    for (const QString& url : {QStringLiteral("http://127.0.0.1:1/myip.php"), QString()}) {
        Machine offline(url);
        EXPECT_FALSE(checkinternetconnection(offline.ctx)) << url.toStdString();
        EXPECT_TRUE(offline.ctx.IPAdresse.isEmpty());
    }
}

TEST(InternetCheck, StartupShowsTheAddressInPanel4)
{
    {
        Harness offline;
        offline.start();
        EXPECT_EQ(offline.form().findChild<QLabel*>(QStringLiteral("Panel4"))->text(),
                  QStringLiteral("<FONT color=\"#FF0000\">KEIN INTERNET VERFÜGBAR</FONT>"));
    }
    EchoPage page("IP ADR10.0.0.7</p>");
    Harness online;
    online.program.ctx.ProgrammIni->writeString(QStringLiteral("Hersteller"), QStringLiteral("IPEcho"), page.url());
    online.start();
    EXPECT_EQ(online.form().findChild<QLabel*>(QStringLiteral("Panel4"))->text(),
              QStringLiteral("<FONT color=\"#0B610B\">10.0.0.7</FONT>"));
    EXPECT_EQ(online.program.ctx.IPAdresse, QStringLiteral("10.0.0.7"));
}

} // namespace
