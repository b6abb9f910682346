/*
 * Runs bridge::Client against a local BridgePeer and checks what a request carries and how a
 * failure is reported. The fixture starts a Harness, adds orders from 101 to the peer's schema,
 * and builds one Client on the harness log with short timeouts. Tests compare the parameters,
 * method and headers the peer recorded with the ShopAccess and Query values. They also count the
 * log lines starting with WebPost-Error. The last test checks requestUrl and isIdentifier without
 * a peer.
 */
#include "support/Harness.h"

#include "exchange/bridge/BridgeClient.h"
#include "fakes/BridgePeer.h"
#include "fakes/TestCa.h"

#include <QUrl>
#include <gtest/gtest.h>

void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using bridge::Query;
using bridge::ShopAccess;
using bridge::Transport;

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

const char* const kUser = "shop_ro";
// Holds &, #, =, +, a blank, a literal %20 and a quote, each of which means something in a form, a
// query string or a URL. The peer must receive it byte for byte, and the failure test searches the
// log for it raw and percent-encoded.
const char* const kPassword = "g&h#i=j+k l%20'x";

class BridgeClientTest : public ::testing::Test {
protected:
    // Every test starts with a running harness and a peer whose orders begin at 101, so a request
    // for numbers above 100 gets rows back.
    void SetUp() override
    {
        h.start();
        peer.createSchema(BridgePeer::Schema::OsCommerce);
        peer.addOrders(BridgePeer::Schema::OsCommerce, "", 101, 2, 1);
    }

    ShopAccess access(const QString& domain) const
    {
        // The fields come in the order domain, script path, database host, user, password and
        // database name. The last four are expected back as v2 to v5.
        return {domain, q("/shop/zezezudivuvA5.php"), q("db.intern"), q(kUser), q(kPassword), q("shop_db")};
    }

    QStringList webPostErrors() const { return h.logLines().filter(q("WebPost-Error: ")); }

    Harness h;
    BridgePeer peer{kUser, kPassword};
    // The two-second stall limit makes the Stall case fail quickly instead of running into the
    // 60-second total.
    http::Options options = [] {
        http::Options o;
        o.connectTimeoutSeconds = 5;
        o.stallTimeoutSeconds = 2;
        o.totalTimeoutSeconds = 60;
        return o;
    }();
    // Declared after h and options, so both exist before the client that takes them is built.
    bridge::Client client{h.program.log, options};
};

TEST_F(BridgeClientTest, TheScriptReceivesEveryValueUnchangedByPostAndGet)
{
    const struct {
        const char* name;
        Transport transport;
        // v6 carries the order number, condition or statement. v7 is optional and is expected only
        // when set.
        Query query;
        const char* method;
    } cases[] = {
        {"order number, per table", Transport::Post, {q("100"), q("orders_products")}, "POST"},
        {"order number, flat", Transport::Post, {q("100"), std::nullopt}, "POST"},
        {"VirtueMart condition", Transport::Post, {q("virtuemart_order_id > 100"), std::nullopt}, "POST"},
        {"statement with JSON", Transport::Post,
         {q("SELECT orders_id, customers_name FROM orders WHERE orders_id>100 AND customers_name<>'x#y'"), q("1")}, "POST"},
        {"statement by GET", Transport::Get, {q("SELECT * FROM orders WHERE orders_id>100"), std::nullopt}, "GET"},
    };
    for (const auto& c : cases) {
        // Taken per case, so each call must add exactly one recorded request.
        const std::size_t before = peer.requests().size();
        const std::optional<QByteArray> answer = client.request(access(peer.domain()), c.query, c.transport);
        ASSERT_TRUE(answer) << c.name;
        // With v7 equal to 1 the answer must start as JSON rows. Otherwise it must start with the
        // text header's orders_ column.
        EXPECT_TRUE(answer->startsWith(c.query.v7 == q("1") ? "[{\"orders_id\"" : "orders_")) << c.name << ": " << answer->left(80).data();
        ASSERT_EQ(peer.requests().size(), before + 1) << c.name;
        const BridgePeer::Recorded r = peer.requests().back();
        EXPECT_EQ(r.method, c.method) << c.name;
        EXPECT_EQ(r.path, "/shop/zezezudivuvA5.php") << c.name;
        // The recorded parameters must equal this map exactly, so no extra field may be sent. v1
        // is the same fixed value for every access.
        std::map<std::string, std::string> expected{{"v1", "VedirAdedar"}, {"v2", "db.intern"}, {"v3", kUser},
                                                    {"v4", kPassword},    {"v5", "shop_db"},
                                                    {"v6", c.query.v6.toStdString()}};
        if (c.query.v7)
            expected["v7"] = c.query.v7->toStdString();
        EXPECT_EQ(r.params, expected) << c.name;
        // POST goes as multipart form data with an extra form item 0 and the WebPost user agent.
        // For GET only the method, path and parameters are checked.
        if (c.transport == Transport::Post) {
            EXPECT_EQ(r.formItem, "0") << c.name;
            EXPECT_EQ(r.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << r.contentType;
            EXPECT_EQ(r.userAgent, "WebPost") << c.name;
        }
    }
    // None of the successful requests may write an error line.
    EXPECT_TRUE(webPostErrors().isEmpty());
}

TEST_F(BridgeClientTest, HttpsIsVerifiedAgainstTheProgramsCaFile)
{
    // Creates a CA with a server certificate and key in the harness home, and the TLS peer serves
    // HTTPS with them.
    TestCa ca(h.home());
    BridgePeer tlsPeer(kUser, kPassword, ca.certFile, ca.keyFile);
    tlsPeer.createSchema(BridgePeer::Schema::OsCommerce);
    const Query query{q("0"), q("orders")};

    // Without the CA the certificate is not trusted: no request reaches the script.
    EXPECT_FALSE(client.request(access(tlsPeer.domain()), query));
    EXPECT_EQ(tlsPeer.requestCount(), 0);
    // The refused certificate still writes exactly one error line.
    ASSERT_EQ(webPostErrors().size(), 1);

    http::Options trusted = options;
    // A copy of the options with the CA file as extra trust, used for a second client.
    trusted.extraCaFile = ca.caFile;
    bridge::Client trustingClient(h.program.log, trusted);
    const auto answer = trustingClient.request(access(tlsPeer.domain()), query);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("orders_id;"));
    EXPECT_EQ(tlsPeer.requestCount(), 1);
}

TEST_F(BridgeClientTest, AFailedRequestIsLoggedOnceWithoutTheLoginValues)
{
    // Each failure must give no answer and exactly one error line with this text. Huge and Endless
    // both hit the cap of 33554432 bytes, which is 32 × 1024 × 1024.
    const struct {
        const char* name;
        BridgePeer::Failure failure;
        bool unreachable;
        const char* line;
    } cases[] = {
        {"nobody listens", BridgePeer::Failure::None, true, "WebPost-Error: Couldn't connect to server"},
        {"server error", BridgePeer::Failure::Status500, false, "WebPost-Error: HTTP/1.1 500 Internal Server Error"},
        {"stall", BridgePeer::Failure::Stall, false, "WebPost-Error: Timeout was reached"},
        {"50 MB", BridgePeer::Failure::Huge, false, "WebPost-Error: Antwort zu groß (mehr als 33554432 Bytes)"},
        {"no end", BridgePeer::Failure::Endless, false, "WebPost-Error: Antwort zu groß (mehr als 33554432 Bytes)"},
    };
    for (const auto& c : cases) {
        peer.fail(c.failure);
        const int before = static_cast<int>(webPostErrors().size());
        // Port 1 on the local host serves as the address where nobody listens.
        const QString domain = c.unreachable ? q("127.0.0.1:1") : peer.domain();
        EXPECT_FALSE(client.request(access(domain), {q("100"), q("orders")})) << c.name;
        const QStringList errors = webPostErrors();
        ASSERT_EQ(errors.size(), before + 1) << c.name;
        EXPECT_TRUE(errors.last().contains(q(c.line))) << c.name << ": " << errors.last().toStdString();
    }
    // After all failures, no log line may hold the password either raw or percent-encoded.
    for (const QString& line : h.logLines()) {
        EXPECT_FALSE(line.contains(q(kPassword))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(QUrl::toPercentEncoding(q(kPassword))))) << line.toStdString();
    }
}

TEST(BridgeQuery, ValuesArePercentEncodedAndIdentifiersChecked)
{
    const ShopAccess a{q("shop.example.org"), q("/b.php"), q("h"), q("u"), q("p&v7=x"), q("d")};
    EXPECT_EQ(bridge::requestUrl(a, {q("SELECT * FROM t WHERE x>'1'"), std::nullopt}),
              q("http://shop.example.org/b.php?v1=VedirAdedar&v2=h&v3=u&v4=p%26v7%3Dx&v5=d&v6=SELECT%20%2A%20FROM%20t%20WHERE%20x%3E%271%27"));
    const ShopAccess tls{q("https://shop.example.org"), q("/b.php"), q("h"), q("u"), q("p"), q("d")};
    EXPECT_TRUE(bridge::requestUrl(tls, {q("5"), q("1")}).startsWith(q("https://shop.example.org/b.php?v1=")));

    const struct {
        const char* text;
        // Only ASCII letters, digits and _ pass, and the empty text counts as valid. Separators,
        // blanks, hyphens, #, quotes, a double hyphen and non-ASCII letters are refused.
        bool ok;
    } identifiers[] = {{"", true},          {"xt_", true},       {"orders_products", true}, {"Tabelle2", true},
                       {"orders;", false},  {"a b", false},      {"a-b", false},            {"jos_#__", false},
                       {"orders--", false}, {"ordérs", false},   {"x'", false}};
    for (const auto& c : identifiers)
        EXPECT_EQ(bridge::isIdentifier(q(c.text)), c.ok) << c.text;
}

} // namespace
