#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A Shopify Admin REST API of our own on 127.0.0.1 (a free port, HTTPS with the test CA's
// certificate, or plain HTTP without one) below "/admin/api/<version>/": orders and products
// changed since `updated_at_min`, paged by cursor with the next page in the Link header
// (rel="next"); products created (POST /products.json) and updated (PUT /products/<id>.json)
// into the product store, pictures added (POST /products/<id>/images.json) and kept. Every request needs HTTP Basic with the API key and password; without it the
// answer is a 401 with a Basic challenge. Records every request.
//
// Orders and products live in stores the handlers share; a test or another handler adds,
// reads and replaces their JSON texts. More routes go in through `route`.
class ShopifyServer {
public:
    // One order or product: its id, its updated_at (ISO 8601 with offset) and its JSON object
    // text as the API answers it.
    struct Item {
        long long id = 0;
        std::string updatedAt;
        std::string json;
    };

    // A picture a product got: its file name and the decoded bytes.
    struct Image {
        long long productId = 0;
        std::string filename;
        std::string bytes;
    };

    struct Recorded {
        std::string method;
        std::string path;
        std::string query; // the raw query string, "" when none
        std::string authorization;
        std::string contentType;
        std::string body;
    };

    // A handler for a method and a path pattern below the version ("/products/(\\d+)\\.json"),
    // given the pattern's match; it runs under the server's lock after the auth check and may
    // use the stores (productStore()).
    using Handler =
        std::function<void(ShopifyServer&, const httplib::Request&, httplib::Response&, const std::smatch&)>;

    // An empty certFile serves plain HTTP.
    ShopifyServer(std::string apiKey, std::string password, std::string version, const QString& certFile = {},
                  const QString& keyFile = {});
    ~ShopifyServer();
    ShopifyServer(const ShopifyServer&) = delete;
    ShopifyServer& operator=(const ShopifyServer&) = delete;

    // "127.0.0.1:<port>", the value of ShopScriptPfad.
    QString host() const;
    // "https://127.0.0.1:<port>" (or http).
    std::string origin() const;
    const std::string& version() const { return version_; }

    // The stores. A second item with the same id replaces the first.
    void putOrder(Item order);
    void putProduct(Item product);
    std::optional<Item> order(long long id) const;
    std::optional<Item> product(long long id) const;
    std::vector<Item> products() const;
    // A fresh product id for a create.
    long long nextProductId();
    std::vector<Image> images() const;
    // Store access for handlers that already hold the lock.
    std::map<long long, Item>& productStore() { return products_; }

    // Adds a route; a later route for the same request wins over an earlier one.
    void route(const std::string& method, const std::string& pathPattern, Handler handler);
    // A JSON answer.
    static void answerJson(httplib::Response& res, int status, const std::string& body);

    // Answers without limit hold at most this many items (50 as the shop system does);
    // a limit above 250 is refused.
    void setPageSize(int size);
    // The Link header lists next pages in this form: as the shop sends it, or pointing at
    // another host (a peer that must not get the credentials).
    void linkToOtherHost(bool on);

    // Failures on demand.
    // The next `requests` requests answer 429 with this Retry-After text (none when empty).
    void rateLimit(int requests, const std::string& retryAfter);
    // Requests for the `page`-th page (1 = the first) of a listing answer this status.
    void failPage(const std::string& resource, int page, int status = 500);
    // The listing answers this text with status 200 instead of JSON.
    void answerRaw(const std::string& resource, const std::string& body);
    // Requests of this method to this path below the version ("/products/7.json") answer this
    // status until the failures are cleared.
    void failRequest(const std::string& method, const std::string& path, int status);
    void clearFailures();

    std::vector<Recorded> requests() const;
    // The requests that got a 200 answer.
    int answered() const;

private:
    struct Cursor {
        std::string resource;
        std::string updatedAtMin;
        std::size_t offset;
        int limit;
        int page;
    };

    void handle(const httplib::Request& req, httplib::Response& res);
    void answerList(const std::string& resource, const std::map<long long, Item>& store, const httplib::Request& req,
                    httplib::Response& res);
    void createProduct(const httplib::Request& req, httplib::Response& res);
    void updateProduct(const httplib::Request& req, httplib::Response& res, long long id);
    void addImage(const httplib::Request& req, httplib::Response& res, long long id);
    std::string linkTo(const std::string& host, const std::string& resource, const std::string& token,
                       int limit) const;

    std::string apiKey_;
    std::string password_;
    std::string version_;
    bool tls_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::vector<Recorded> requests_;
    int answered_ = 0;
    std::map<long long, Item> orders_;
    std::map<long long, Item> products_;
    long long nextProductId_ = 9000000001;
    long long nextVariantId_ = 7000000001;
    std::vector<Image> images_;
    std::map<std::pair<std::string, std::string>, int> requestFailures_;
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };
    std::vector<Route> routes_;
    std::map<std::string, Cursor> cursors_;
    int pageSize_ = 50;
    bool otherHost_ = false;
    int rateLimited_ = 0;
    std::string retryAfter_;
    std::map<std::pair<std::string, int>, int> pageFailures_;
    std::map<std::string, std::string> rawAnswers_;
};
