#include "core/AppContext.h"
#include "fakes/LatencyProxy.h"
#include "fakes/ShopwareServer.h"
#include "fakes/TestCa.h"
#include "platform/net/HttpSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <regex>

namespace {

using Challenge = ShopwareServer::Challenge;

const std::string kUser = "apiuser";
const std::string kPassword = "Geheim-9x7Q";

http::Options quick()
{
    http::Options o;
    o.connectTimeoutSeconds = 5;
    o.stallTimeoutSeconds = 1;
    return o;
}

http::Request request(const std::string& url, http::Method method = http::Method::Get)
{
    http::Request r;
    r.method = method;
    r.url = QString::fromStdString(url);
    r.user = QString::fromStdString(kUser);
    r.password = QString::fromStdString(kPassword);
    if (method != http::Method::Get)
        r.body = "{\"orderStatusId\":\"1\"}\r\n";
    return r;
}

// The Digest nonce count of a request, 0 without one.
int nonceCount(const ShopwareServer::Recorded& r)
{
    static const std::regex nc("nc=([0-9a-f]{8})");
    std::smatch m;
    const std::string auth = r.header("Authorization");
    return std::regex_search(auth, m, nc) ? std::stoi(m[1], nullptr, 16) : 0;
}

struct Link {
    Challenge challenge;
    bool tls;
};

class SessionOverOneLink : public ::testing::TestWithParam<Link> {};

TEST_P(SessionOverOneLink, KeepsOneConnectionAndAnswersTheChallengeOnce)
{
    QTemporaryDir dir;
    std::optional<TestCa> ca;
    if (GetParam().tls)
        ca.emplace(dir.path() + QStringLiteral("/"));
    ShopwareServer server(kUser, kPassword, GetParam().challenge, ca ? ca->certFile : QString(),
                          ca ? ca->keyFile : QString());
    for (int id = 1; id <= 4; ++id)
        server.addOrder(id, "{\"id\":" + std::to_string(id) + "}");
    LatencyProxy proxy(server.port(), std::chrono::milliseconds(0));
    http::Options options = quick();
    options.extraCaFile = ca ? ca->caFile : QString();
    const std::string base = proxy.baseUrl(GetParam().tls);

    {
        http::Session session(options);
        for (int id = 1; id <= 4; ++id) {
            EXPECT_EQ(session.send(request(base + "orders/" + std::to_string(id))).body.toStdString(),
                      "{\"data\":{\"id\":" + std::to_string(id) + "},\"success\":true}");
            if (id == 2) {
                EXPECT_EQ(session.send(request(base + "orders/2", http::Method::Put)).status, 200);
            }
        }
    }

    EXPECT_EQ(proxy.connections(), 1);
    const auto all = server.requests();
    ASSERT_EQ(all.size(), 6u) << "one challenge, then five requests that carry the answer";
    EXPECT_EQ(server.authorizedRequests().size(), 5u);
    EXPECT_FALSE(all[0].hasHeader("Authorization"));
    for (std::size_t i = 1; i < all.size() && GetParam().challenge == Challenge::Digest; ++i)
        EXPECT_EQ(nonceCount(all[i]), int(i)) << "the nonce is counted, request " << i;
    EXPECT_EQ(all[3].method, "PUT");
    EXPECT_EQ(all[3].body, "{\"orderStatusId\":\"1\"}\r\n");
    EXPECT_EQ(all[4].method, "GET");
    EXPECT_EQ(all[4].body, "") << "the PUT's body stayed behind";
}

INSTANTIATE_TEST_SUITE_P(Links, SessionOverOneLink,
                         ::testing::Values(Link{Challenge::Digest, false}, Link{Challenge::Basic, false},
                                           Link{Challenge::Digest, true}, Link{Challenge::Basic, true}),
                         [](const auto& info) {
                             return std::string(info.param.challenge == Challenge::Digest ? "Digest" : "Basic")
                                 + (info.param.tls ? "Https" : "Http");
                         });

TEST(HttpSession, CredentialsGoOnlyWhereTheyWereAskedFor)
{
    ShopwareServer first(kUser, kPassword, Challenge::Basic);
    ShopwareServer second(kUser, kPassword, Challenge::Basic);
    first.addOrder(1, "{\"id\":1}");
    second.addOrder(1, "{\"id\":1}");
    const std::string one = first.baseUrl().toStdString() + "orders/1";
    http::Session session(quick());
    session.send(request(one));
    session.send(request(second.baseUrl().toStdString() + "orders/1"));
    http::Request anonymous = request(one);
    anonymous.user.clear();
    anonymous.password.clear();
    EXPECT_THROW(session.send(anonymous), http::HttpError);
    http::Request otherUser = request(one);
    otherUser.user = QStringLiteral("jemand");
    EXPECT_THROW(session.send(otherUser), http::HttpError);

    const auto atSecond = second.requests();
    ASSERT_EQ(atSecond.size(), 2u);
    EXPECT_FALSE(atSecond[0].hasHeader("Authorization")) << "another origin waits for its own challenge";
    const auto atFirst = first.requests();
    ASSERT_EQ(atFirst.size(), 5u);
    EXPECT_FALSE(atFirst[2].hasHeader("Authorization")) << "a request without credentials carries none";
    EXPECT_FALSE(atFirst[3].hasHeader("Authorization")) << "other credentials wait for their own challenge";
}

// A kept connection that the server drops just as the next request arrives.
TEST(HttpSession, RequestLostOnAKeptConnectionIsSentAgainOnlyWhenItIsAGet)
{
    ShopwareServer server(kUser, kPassword);
    server.addOrder(1, "{\"id\":1}");
    server.addOrder(2, "{\"id\":2}");
    LatencyProxy proxy(server.port(), std::chrono::milliseconds(0));
    const std::string base = proxy.baseUrl(false);
    http::Session session(quick());
    session.send(request(base + "orders/1"));

    proxy.cutReusedRequest("GET /api/orders/2");
    EXPECT_EQ(session.send(request(base + "orders/2")).status, 200);
    EXPECT_EQ(proxy.connections(), 2);

    proxy.cutReusedRequest("PUT /api/orders/2");
    try {
        session.send(request(base + "orders/2", http::Method::Put));
        ADD_FAILURE() << "the PUT went through";
    } catch (const http::HttpError& e) {
        ADD_FAILURE() << e.what();
    } catch (const http::TransferError& e) {
        EXPECT_FALSE(e.timedOut()) << e.what();
    }
    for (const auto& r : server.requests())
        EXPECT_NE(r.method, "PUT") << "the PUT was sent again";

    EXPECT_EQ(session.send(request(base + "orders/1")).status, 200) << "the session goes on";
}

// The server closes after every answer, so each request needs a new connection; the TLS
// session of the first is resumed by the next unless the server refuses.
TEST(HttpSession, NewConnectionsResumeTheTlsSessionWhereTheServerAllows)
{
    QTemporaryDir dir;
    const TestCa ca(dir.path() + QStringLiteral("/"));
    http::Options options = quick();
    options.extraCaFile = ca.caFile;
    for (const bool refuse : {false, true}) {
        ShopwareServer server(kUser, kPassword, Challenge::Digest, ca.certFile, ca.keyFile);
        server.addOrder(1, "{\"id\":1}");
        server.closeAfterEachAnswer();
        if (refuse)
            server.refuseTlsResumption();
        http::Session session(options);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(session.send(request(server.baseUrl().toStdString() + "orders/1")).status, 200);
        EXPECT_EQ(server.authorizedRequests().size(), 3u);
        EXPECT_EQ(server.requests().size(), 4u) << "the challenge is answered once across connections";
        if (refuse)
            EXPECT_EQ(server.tlsResumptions(), 0);
        else
            EXPECT_GE(server.tlsResumptions(), 2) << "the later connections resume the first one's session";
    }
}

// Five bytes a second never trip the stall limit; the limit on the whole request ends it.
TEST(HttpSession, TricklingAnswerEndsAtTheTotalLimit)
{
    ShopwareServer server(kUser, kPassword);
    server.addOrder(1, "{\"id\":1,\"padding\":\"" + std::string(200, 'x') + "\"}");
    server.trickleOrder(1, std::chrono::milliseconds(200));
    http::Options options = quick();
    options.totalTimeoutSeconds = 2;
    http::Session session(options);
    try {
        session.send(request(server.baseUrl().toStdString() + "orders/1"));
        ADD_FAILURE() << "the trickle was waited out";
    } catch (const http::TransferError& e) {
        EXPECT_TRUE(e.timedOut()) << e.what();
    }
}

TEST(HttpSession, TotalLimitIsASettingOfTheProgramIni)
{
    const struct {
        const char* value; // nullptr: not set
        int seconds;
    } cases[] = {{nullptr, 300}, {"45", 45}, {"0", 300}, {"-5", 300}, {"viel", 300}};
    const FixedClock clock(QDateTime(QDate(2026, 12, 10), QTime(10, 0)));
    for (const auto& c : cases) {
        AppContext ctx(clock);
        ctx.Programmpfad = QStringLiteral("/programm/");
        ctx.ProgrammIni = std::make_unique<IniFile>(QStringLiteral("/programm/RavudAzoro.ini"));
        if (c.value)
            ctx.ProgrammIni->writeString(QStringLiteral("Uebertragung"), QStringLiteral("Gesamtzeit"),
                                         QString::fromLatin1(c.value));
        const http::Options o = transferOptions(ctx);
        EXPECT_EQ(o.totalTimeoutSeconds, c.seconds) << (c.value ? c.value : "not set");
        EXPECT_EQ(o.extraCaFile, QStringLiteral("/programm/ca.pem"));
    }
}

} // namespace
