#pragma once

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A Shopware 6 Admin API of our own on 127.0.0.1 (a free port, plain HTTP) below "/api/":
// the client-credentials token, the order search (range on createdAt, sorted, paged; or one
// order by id with its line items in "included"), an order's billing address, addresses and
// customer, countries and currencies. Every request but the token needs a bearer token that
// this server issued and that still holds. Records every request.
class Shopware6Server {
public:
    struct Order {
        std::string id;         // 32 hex digits
        std::string createdAt;  // ISO 8601; the search filters and sorts by it
        std::string attributes; // JSON object text
        std::string lineItems;  // JSON array text: the "included" of the single-order answer
        std::string billing;    // JSON object text: the billing address's attributes
        std::string delivery;   // JSON object text: the first address's attributes
        std::string customer;   // JSON object text: the order customer's attributes
    };

    struct Recorded {
        std::string method;
        std::string path;
        std::string authorization;
        std::string contentType;
        std::string body;
    };

    Shopware6Server(std::string clientId, std::string clientSecret, int expiresIn = 600);
    ~Shopware6Server();
    Shopware6Server(const Shopware6Server&) = delete;
    Shopware6Server& operator=(const Shopware6Server&) = delete;

    // "http://127.0.0.1:<port>/api/", the value of ShopScriptPfad.
    QString baseUrl() const;

    void addOrder(Order order);
    void addCountry(const std::string& id, const std::string& attributes);
    void addCurrency(const std::string& id, const std::string& attributes);

    // The largest page the search answers (a larger limit is cut to it); 25 without a limit.
    void setMaxPageSize(int size);
    // Whether the search answers carry meta.total.
    void countTotal(bool on);

    // Failures on demand.
    void failSingleOrder(const std::string& id, int status = 500);
    // Every GET whose path ends with `pathEnd` answers this status.
    void failGet(const std::string& pathEnd, int status = 500);
    void clearFailures();
    // The search still lists the order; asked for by id, it is gone.
    void deleteOrderLater(const std::string& id);
    // The next `requests` requests answer 429 with this Retry-After (none when negative).
    void rateLimit(int requests, int retryAfterSeconds);
    // Every token issued so far is refused from now on.
    void revokeTokens();
    // The token request answers without an access_token.
    void refuseTokens(bool on);

    std::vector<Recorded> requests() const;
    // The token requests and the tokens they were given.
    int tokenRequests() const;
    std::vector<std::string> issuedTokens() const;

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    void answerToken(const httplib::Request& req, httplib::Response& res);
    void answerSearch(const httplib::Request& req, httplib::Response& res);
    void answerGet(const httplib::Request& req, httplib::Response& res);
    const Order* findOrder(const std::string& id) const;

    std::string clientId_;
    std::string clientSecret_;
    int expiresIn_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::vector<Recorded> requests_;
    std::vector<Order> orders_;
    std::map<std::string, std::string> countries_;
    std::map<std::string, std::string> currencies_;
    int maxPageSize_ = 500;
    bool countTotal_ = true;
    std::map<std::string, int> singleFailures_;
    std::map<std::string, int> getFailures_;
    std::set<std::string> deleted_;
    int rateLimited_ = 0;
    int retryAfter_ = -1;
    std::set<std::string> validTokens_;
    std::vector<std::string> issued_;
    bool refuseTokens_ = false;
};
