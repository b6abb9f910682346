#include "fakes/ShopwareServer.h"
#include "fakes/TestCa.h"
#include "platform/net/Http.h"

#include <QDir>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

const std::string kUser = "apiuser";
const std::string kPassword = "Geheim-9x7Q";

http::Request get(const QString& url)
{
    http::Request r;
    r.url = url;
    r.user = QString::fromStdString(kUser);
    r.password = QString::fromStdString(kPassword);
    return r;
}

http::Options quick()
{
    http::Options o;
    o.connectTimeoutSeconds = 5;
    o.stallTimeoutSeconds = 1;
    return o;
}

// The error the request raised; fails the test when it raised none.
template <typename Error>
std::optional<Error> failureOf(const http::Request& r, const http::Options& o = quick())
{
    try {
        http::send(r, o);
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "the request did not fail";
    return std::nullopt;
}

class HttpChallenge : public ::testing::TestWithParam<ShopwareServer::Challenge> {};

TEST_P(HttpChallenge, AnswersTheServersChallengeAndSendsTheAddressAsGiven)
{
    ShopwareServer server(kUser, kPassword, GetParam());
    server.addOrder(1000, R"({"id":1000,"number":"20001"})");
    server.addOrder(1001, R"({"id":1001,"number":"20002"})");
    const QString query = QStringLiteral("orders?filter[0][property]=id&filter[0][expression]=>=&filter[0][value]=1001");

    const http::Response answer = http::send(get(server.baseUrl() + query), quick());

    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.toStdString(), R"({"data":[{"id":1001,"number":"20002"}],"total":1,"success":true})");
    const auto all = server.requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].header("Authorization"), "") << "nothing is sent before the challenge";
    const std::string scheme = GetParam() == ShopwareServer::Challenge::Digest ? "Digest " : "Basic ";
    EXPECT_EQ(all[1].header("Authorization").rfind(scheme, 0), 0u);
    EXPECT_EQ(all[1].query, query.mid(7).toStdString());
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, HttpChallenge,
                         ::testing::Values(ShopwareServer::Challenge::Digest, ShopwareServer::Challenge::Basic),
                         [](const auto& info) {
                             return info.param == ShopwareServer::Challenge::Digest ? "Digest" : "Basic";
                         });

TEST(Http, BasicSentWithTheFirstRequestWhenAsked)
{
    ShopwareServer server(kUser, kPassword, ShopwareServer::Challenge::Basic);
    server.addOrder(2, R"({"id":2})");
    http::Request r = get(server.baseUrl() + QStringLiteral("orders/2"));
    r.auth = http::Auth::BasicFirst;
    EXPECT_EQ(http::send(r, quick()).status, 200);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Http, WrongPasswordRaises401WithoutThePassword)
{
    ShopwareServer server(kUser, "anders", ShopwareServer::Challenge::Digest);
    http::Request withUserInfo = get({});
    withUserInfo.user.clear();
    withUserInfo.password.clear();
    withUserInfo.url = server.baseUrl().replace(QStringLiteral("://"),
                                                 QStringLiteral("://apiuser:Geheim-9x7Q@")) + QStringLiteral("orders/1");
    for (const http::Request& r : {get(server.baseUrl() + QStringLiteral("orders/1")), withUserInfo}) {
        const auto e = failureOf<http::HttpError>(r);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), 401);
        EXPECT_EQ(e->statusText(), QStringLiteral("Unauthorized"));
        EXPECT_EQ(std::string(e->what()).find(kPassword), std::string::npos) << e->what();
    }
    http::Request unreachable = withUserInfo;
    unreachable.url = QStringLiteral("http://apiuser:Geheim-9x7Q@127.0.0.1:1/api/orders/1");
    const auto refused = failureOf<http::TransferError>(unreachable);
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::string(refused->what()).find(kPassword), std::string::npos) << refused->what();
    unreachable.url = QStringLiteral("file:///etc/hostname");
    EXPECT_TRUE(failureOf<http::TransferError>(unreachable));
    // The user information was used as credentials, not sent in the address.
    for (const auto& rec : server.requests())
        EXPECT_EQ(rec.header("Host").find('@'), std::string::npos);
    EXPECT_EQ(server.requests().back().header("Authorization").find("username=\"apiuser\""), 7u);
}

TEST(Http, HttpsTrustsTheGivenCaOnly)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("a"));
    QDir(dir.path()).mkdir(QStringLiteral("b"));
    const TestCa trusted(dir.path() + QStringLiteral("/a/"));
    const TestCa stranger(dir.path() + QStringLiteral("/b/"));
    http::Options options = quick();
    options.extraCaFile = trusted.caFile;

    ShopwareServer good(kUser, kPassword, ShopwareServer::Challenge::Digest, trusted.certFile, trusted.keyFile);
    good.addOrder(5, R"({"id":5})");
    EXPECT_EQ(http::send(get(good.baseUrl() + QStringLiteral("orders/5")), options).status, 200);

    ShopwareServer bad(kUser, kPassword, ShopwareServer::Challenge::Digest, stranger.certFile, stranger.keyFile);
    bad.addOrder(5, R"({"id":5})");
    const auto e = failureOf<http::TransferError>(get(bad.baseUrl() + QStringLiteral("orders/5")), options);
    ASSERT_TRUE(e);
    EXPECT_TRUE(bad.requests().empty()) << "the handshake must fail before any request";
}

TEST(Http, StalledAnswerHitsTheTimeOut)
{
    ShopwareServer server(kUser, kPassword);
    server.stallOrder(7);
    bool windowServed = false;
    QTimer::singleShot(0, [&] { windowServed = true; });
    const auto e = failureOf<http::TransferError>(get(server.baseUrl() + QStringLiteral("orders/7")));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->timedOut()) << e->what();
    EXPECT_TRUE(windowServed) << "the window's events wait while the request waits";
}

TEST(Http, StatusOtherThan2xxRaisesWithCodeTextAndBody)
{
    ShopwareServer server(kUser, kPassword);
    server.failOrder(9, 500, R"({"success":false,"message":"kaputt"})");
    server.redirectOrder(3, 4);
    server.addOrder(4, R"({"id":4})");
    struct Case {
        const char* path;
        int code;
        const char* text;
    };
    for (const Case& c : {Case{"orders/9", 500, "Internal Server Error"}, Case{"orders/3", 302, "Found"},
                          Case{"orders/8", 404, "Not Found"}}) {
        const auto e = failureOf<http::HttpError>(get(server.baseUrl() + QString::fromLatin1(c.path)));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), c.code);
        EXPECT_EQ(e->statusText(), QString::fromLatin1(c.text));
        EXPECT_EQ(std::string(e->what()), "HTTP/1.1 " + std::to_string(c.code) + " " + c.text);
    }
    EXPECT_EQ(server.requests()[1].path, "/api/orders/9");
    EXPECT_EQ(failureOf<http::HttpError>(get(server.baseUrl() + QStringLiteral("orders/9")))->body().toStdString(),
              R"({"success":false,"message":"kaputt"})");
    for (const auto& rec : server.requests())
        EXPECT_NE(rec.path, "/api/orders/4") << "a redirect was followed";
}

TEST(Http, PutBodyArrivesAsGivenWithoutContentType)
{
    ShopwareServer server(kUser, kPassword);
    server.failPut(12, 404);
    http::Request put = get(server.baseUrl() + QStringLiteral("orders/11"));
    put.method = http::Method::Put;
    put.body = QByteArray("{\"trackingCode\":\"Stra\xDF" "e 1\",\"orderStatusId\":\"7\"}\r\n");

    const http::Response answer = http::send(put, quick());

    EXPECT_NE(answer.body.indexOf("\"success\":true"), -1);
    const auto done = server.authorizedRequests();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].method, "PUT");
    EXPECT_EQ(QByteArray::fromStdString(done[0].body), put.body);
    EXPECT_FALSE(done[0].hasHeader("Content-Type"));

    put.url = server.baseUrl() + QStringLiteral("orders/12");
    put.contentType = "application/json";
    const auto e = failureOf<http::HttpError>(put);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), 404);
    EXPECT_EQ(server.requests().back().header("Content-Type"), "application/json");
}

} // namespace
