#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A Shopware 5 REST API of our own on 127.0.0.1 (a free port), over HTTP or HTTPS. It
// serves "orders" (with the id filter), "orders/<id>" and PUT "orders/<id>" below "/api/",
// the articles ("articles" with the change filter, paged by start and limit, "articles/<id>",
// PUT and DELETE of "articles/<id>" and "variants/<id>") and the invoice documents (POST
// "VizOveviRaruvuzur/"). It demands the user and password on a 401 challenge (and takes
// them sent as Basic at once, as the shop does) and records every request it gets. Like a
// web server it keeps a connection open for the next request.
class ShopwareServer {
public:
    enum class Challenge { Digest, Basic };

    struct Recorded {
        std::string method;
        std::string path;  // decoded, e.g. "/api/orders/5"
        std::string query; // as sent, e.g. "filter[0][property]=id&..."
        std::string headers; // "Name: value\n" each: thousands of records stay small
        std::string body;
        std::string header(const std::string& name) const; // "" when missing
        bool hasHeader(const std::string& name) const;
        std::optional<std::string> headerValue(const std::string& name) const;
    };

    // certFile/keyFile empty: plain HTTP.
    ShopwareServer(std::string user, std::string password, Challenge challenge = Challenge::Digest,
                   const QString& certFile = {}, const QString& keyFile = {});
    ~ShopwareServer();
    ShopwareServer(const ShopwareServer&) = delete;
    ShopwareServer& operator=(const ShopwareServer&) = delete;

    // "http://127.0.0.1:<port>/api/" (https with a certificate), the value of ShopScriptPfad.
    QString baseUrl() const;
    int port() const { return port_; }

    // An order as the JSON text of its object (the "data" of a single-order answer).
    void addOrder(int id, const std::string& orderJson);

    // Failures on demand.
    void failOrder(int id, int status = 500, const std::string& body = "{\"success\":false}");
    void stallOrder(int id);         // the answer for this order never comes
    // Runs once, on the server's thread, before the order's answer goes out.
    void beforeOrder(int id, std::function<void()> action);
    void redirectOrder(int id, int toId); // 302 to another order
    void answerNonJson(bool on);     // every GET answers an HTML page
    void failPut(int id, int status = 404);
    // The answer of a successful PUT; by default {"success":true,"data":{"id":<id>,...}}.
    void setPutAnswer(const std::string& body);
    // The answer for this order stops halfway and the rest never comes.
    void stallMidAnswer(int id);
    // The answer for this order comes one byte at a time, one every `every`.
    void trickleOrder(int id, std::chrono::milliseconds every);

    // Connection faults; call before the first request.
    void closeAfterEachAnswer(); // and says so with "Connection: close"
    // The Digest nonce expires after this many accepted requests; a request with the old one
    // gets a new challenge, marked stale=true when asked.
    void expireNonceAfter(int requests, bool markStale);
    // HTTPS: no session is resumed, every connection makes a full handshake.
    void refuseTlsResumption();
    // HTTPS: the handshakes that resumed an earlier session.
    long tlsResumptions() const;

    // An article: the element of the change list (its "changed" text also filters and sorts
    // the list) and the "data" of its detail answer.
    void addArticle(long long id, const std::string& changed, const std::string& listJson,
                    const std::string& detailJson);
    // Elements per page of the change list (1000, as the shop's default limit).
    void setPageSize(int n);
    // Failures on demand of the article and document resources, by path below "/api/"
    // ("articles/7", "variants/12", "VizOveviRaruvuzur/"); method "" fails every method.
    void failPath(const std::string& method, const std::string& path, int status, const std::string& body);
    // The answer of a successful write to that path (by default {"success":true,...}).
    void setWriteAnswer(const std::string& method, const std::string& path, const std::string& body);
    // The status of an accepted document (201 by default).
    void setDocumentStatus(int status);
    // Documents refused for one order id with that status.
    void failDocument(long long orderId, int status);

    std::vector<Recorded> requests() const;
    // The requests that got past the authentication.
    std::vector<Recorded> authorizedRequests() const;

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    bool authorized(const httplib::Request& req) const;
    void challenge(const httplib::Request& req, httplib::Response& res) const;
    void countNonceUse();
    // Sends half of the answer and stalls, or the whole of it one byte at a time.
    void slowAnswer(httplib::Response& res, std::string body, std::optional<std::chrono::milliseconds> trickle);
    void answerGet(const httplib::Request& req, httplib::Response& res, std::unique_lock<std::mutex>& lock);
    void answerPut(int id, httplib::Response& res);
    std::string listAnswer(long long fromId) const;
    void answerArticles(const httplib::Request& req, httplib::Response& res);
    void answerArticleWrite(const httplib::Request& req, httplib::Response& res);
    void answerDocument(const httplib::Request& req, httplib::Response& res);
    bool answerFailure(const httplib::Request& req, httplib::Response& res) const;

    std::string user_;
    std::string password_;
    Challenge challenge_;
    bool tls_;
    std::string nonce_;
    int nonceUses_ = 0;
    int nonceLife_ = 0; // 0: forever
    bool markStale_ = false;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::vector<Recorded> requests_;
    std::vector<bool> authorized_;
    std::map<long long, std::string> orders_;
    std::map<long long, std::pair<int, std::string>> failures_;
    std::map<long long, long long> redirects_;
    std::set<long long> stalled_;
    std::map<long long, std::function<void()>> beforeOrder_;
    std::set<long long> stalledMidway_;
    std::map<long long, std::chrono::milliseconds> trickled_;
    std::map<long long, int> putFailures_;
    bool nonJson_ = false;
    std::string putAnswer_;

    struct Article {
        std::string changed;
        std::string listJson;
        std::string detailJson;
    };
    std::map<long long, Article> articles_;
    int pageSize_ = 1000;
    std::map<std::pair<std::string, std::string>, std::pair<int, std::string>> pathFailures_;
    std::map<std::pair<std::string, std::string>, std::string> writeAnswers_;
    int documentStatus_ = 201;
    std::map<long long, int> documentFailures_;
};
