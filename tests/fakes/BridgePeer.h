#pragma once

#include <QString>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib
struct sqlite3;

// The shop server's side of the bridge script on 127.0.0.1 (a free port), over HTTP or
// HTTPS: it checks the login in v1 to v5, then either selects the rows of the orders after
// the number in v6 itself (order-number requests; the table named by v7, or one flat table
// of order lines) or runs the SELECT in v6 (statement requests), against a small SQLite shop
// database. It answers ";"-separated text with a header line, or JSON when v7 is "1", and
// records every request. Failures on demand.
class BridgePeer {
public:
    // The table layouts of the shop kinds; the peer creates them with the prefix given.
    enum class Schema { OsCommerce, XtCommerce3, XtCommerce4, VirtueMart };

    enum class Failure {
        None,
        Status500,  // "500 Internal Server Error" with an HTML page
        Empty,      // 200 with no body
        PhpError,   // a PHP warning printed before the data
        LoginPage,  // an HTML login page in place of the data
        Stall,      // the answer never comes
        Truncated,  // the script dies in the middle of a row
        Ragged,     // one row has a field too many (an unquoted ";")
        Huge,       // 50 MB of rows
        Endless,    // rows without end, sent as fast as they are taken
    };

    struct Recorded {
        std::string method;
        std::string path;
        std::string contentType;
        std::string userAgent;
        std::map<std::string, std::string> params; // decoded query values
        std::string formItem;                       // the multipart item "vx", "" when missing
        std::string rawTarget;                      // the request target as sent
        int remotePort = 0;                         // tells the client's connections apart
    };

    // certFile/keyFile empty: plain HTTP.
    BridgePeer(std::string dbUser, std::string dbPassword, const QString& certFile = {}, const QString& keyFile = {});
    ~BridgePeer();
    BridgePeer(const BridgePeer&) = delete;
    BridgePeer& operator=(const BridgePeer&) = delete;

    // The ShopDomain value: "127.0.0.1:<port>", or "https://127.0.0.1:<port>" with TLS.
    QString domain() const;

    // The database login the script accepts (host and name are not checked).
    void createSchema(Schema schema, const std::string& prefix = {});
    // Orders fromId .. fromId+count-1 with realistic rows in every table of the schema,
    // `positions` products each (every second one with an option).
    void addOrders(Schema schema, const std::string& prefix, int fromId, int count, int positions = 2);
    // Runs statements on the shop database (test setup).
    void exec(const std::string& sql);

    // Failure for requests whose v7 or statement names this table ("" = every request).
    void fail(Failure failure, const std::string& table = {});
    // Answers in Windows-1252 instead of UTF-8, as an older shop database does.
    void answerLatin1(bool on);

    std::vector<Recorded> requests() const;
    int requestCount() const;

    // ---- Magento and OXID shop tables (BridgePeerMagentoOxid.cpp)

    // The Magento tables "sales_flat_order_item", "sales_flat_order", "sales_flat_order_address".
    void createMagento();
    // Order `id`: a configurable product (configurator and option list in its options) with
    // its child item, and a simple item; items id*10+1 .. id*10+3, billing address id*10+1 in
    // Germany, shipping address id*10+2 in Austria, NULL where a shop leaves a value empty.
    void addMagentoOrder(int id);
    // The OXID tables "oxcountry" (DE, AT, CH), "oxorder", "oxorderarticles".
    void createOxid();
    // Order number `nr` (key oxidOrderKey(nr)) with `articles` articles (keys
    // oxidArticleKey(nr, i)); an even number is delivered to Austria, an odd one has no
    // delivery address.
    void addOxidOrder(int nr, int articles = 2);
    static std::string oxidOrderKey(int nr);
    static std::string oxidArticleKey(int nr, int article);
    static const char* const kOxidGermany;
    static const char* const kOxidAustria;

    // ---- WooCommerce shop tables (BridgePeerWooCommerce.cpp)

    // One meta line: key and value (nullopt: NULL).
    using Meta = std::pair<std::string, std::optional<std::string>>;

    // The tables "posts", "postmeta", "woocommerce_order_items" and "woocommerce_order_itemmeta"
    // with the prefix, and the products the orders name: a simple one (post 501, "_sku"
    // "TS-501") and a variable one (600, "HOODIE") with its variation 601 ("HOODIE-M-BLAU").
    void createWooCommerce(const std::string& prefix = "wp_");
    // Order `id` (its post): items id*10+1 ...: `lines` line items (the first 501 twice, the
    // second the variation 601, any further 501 once), then a shipping line, a tax line and a
    // coupon. An even id is billed in Germany and paid by PayPal with a transaction id; an odd
    // one is billed in Austria, delivered to Switzerland and paid in advance. UTF-8 names, a
    // NULL company and serialized PHP arrays among the metas.
    void addWooOrder(int id, int lines = 2);
    // One more item of an order, with its meta lines.
    void addWooItem(int orderId, int itemId, const std::string& name, const std::string& type,
                    const std::vector<Meta>& metas);
    // Meta lines of a post (an order, a product or a variation).
    void addWooMeta(int postId, const std::vector<Meta>& metas);

    // A text as an SQL string literal of the shop database.
    static std::string sqlLiteral(const std::string& text);

    // Failure for requests whose statement (v6) contains this text, before fail()'s;
    // Failure::None takes it back.
    void failStatement(Failure failure, const std::string& text);

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    Failure failureFor(const std::string& v6, const std::string& v7) const;
    // The options request of the Magento script answers the item's options as JSON itself.
    static bool magentoOptionsAnswer(const std::vector<std::string>& header,
                                     const std::vector<std::vector<std::unique_ptr<std::string>>>& rows,
                                     std::string& body);
    std::string orderNumberSql(const std::string& v6, const std::string& v7) const;
    bool select(const std::string& sql, std::vector<std::string>& header,
                std::vector<std::vector<std::unique_ptr<std::string>>>& rows, std::string& error) const;

    std::string user_;
    std::string password_;
    bool tls_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    sqlite3* db_ = nullptr;
    // The flat table of order lines that order-number requests without v7 answer.
    std::string flatSql_;
    std::string flatIdColumn_;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::vector<Recorded> requests_;
    std::map<std::string, Failure> failures_;
    std::vector<std::pair<std::string, Failure>> statementFailures_;
    bool latin1_ = false;
    std::string wooPrefix_;
};
