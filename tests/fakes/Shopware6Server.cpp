/*
 * Fakes a Shopware 6 Admin API on a loopback port over plain HTTP so tests can drive a client
 * against it. Each request goes through handle, which takes the mutex, records the request, and
 * then applies in order the staged 429 answers, the token endpoint, the bearer check and the
 * routing to the search or to the GET routes. Tests seed orders, countries and currencies and
 * stage failures through setters that take the same mutex, so they can run while the server thread
 * answers. Tokens come from answerToken into both issued_ and validTokens_, and revokeTokens
 * empties only the latter.
 */
#include "fakes/Shopware6Server.h"
#include "fakes/Listening.h"

#include "platform/text/Json.h"

#include <QString>
#include <algorithm>
#include <httplib.h>
#include <regex>

namespace {

// regex_match needs the whole path to match, so the id must be exactly 32 lowercase hex digits; an
// id with uppercase letters falls through to the "Unknown resource" 404.
const std::regex kOrderDetail(R"(/api/order/([0-9a-f]{32})/(billing-address|addresses|orderCustomer))");
const std::regex kCountry(R"(/api/country/([0-9a-f]{32}))");
const std::regex kCurrency(R"(/api/currency/([0-9a-f]{32}))");

void answerJson(httplib::Response& res, int status, const std::string& body)
{
    res.status = status;
    res.set_content(body, "application/json");
}

// The texts are pasted in unescaped, so callers pass only text without quotes or backslashes.
std::string errorBody(const std::string& status, const std::string& detail)
{
    return R"({"errors":[{"status":")" + status + R"(","detail":")" + detail + R"("}]})";
}

// A missing key and an empty string both give "", so the callers cannot tell them apart.
std::string text(const json::Value* v)
{
    return v ? v->text().toStdString() : std::string();
}

// Wraps a record in the data shape of the answers; attributes is pasted in as is, so it must
// already be JSON object text.
std::string resource(const std::string& id, const std::string& type, const std::string& attributes)
{
    return R"({"id":")" + id + R"(","type":")" + type + R"(","attributes":)" + attributes + "}";
}

} // namespace

Shopware6Server::Shopware6Server(std::string clientId, std::string clientSecret, int expiresIn)
    : clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)), expiresIn_(expiresIn),
      server_(std::make_unique<httplib::Server>())
{
    // The handler runs on the server's thread; the port the call reports ends up in baseUrl and in
    // the token names.
    port_ = serveEverything(
        *server_, [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }, thread_);
}

Shopware6Server::~Shopware6Server()
{
    // stop comes first so the serving thread returns and join does not block.
    server_->stop();
    thread_.join();
}

QString Shopware6Server::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/").arg(port_);
}

void Shopware6Server::addOrder(Order order)
{
    std::lock_guard lock(mutex_);
    orders_.push_back(std::move(order));
}

void Shopware6Server::addCountry(const std::string& id, const std::string& attributes)
{
    std::lock_guard lock(mutex_);
    countries_[id] = attributes;
}

void Shopware6Server::addCurrency(const std::string& id, const std::string& attributes)
{
    std::lock_guard lock(mutex_);
    currencies_[id] = attributes;
}

void Shopware6Server::setMaxPageSize(int size)
{
    std::lock_guard lock(mutex_);
    maxPageSize_ = size;
}

void Shopware6Server::countTotal(bool on)
{
    std::lock_guard lock(mutex_);
    countTotal_ = on;
}

void Shopware6Server::failSingleOrder(const std::string& id, int status)
{
    std::lock_guard lock(mutex_);
    singleFailures_[id] = status;
}

void Shopware6Server::failGet(const std::string& pathEnd, int status)
{
    std::lock_guard lock(mutex_);
    getFailures_[pathEnd] = status;
}

void Shopware6Server::clearFailures()
{
    std::lock_guard lock(mutex_);
    singleFailures_.clear();
    getFailures_.clear();
    // Orders marked with deleteOrderLater are found by id again after this.
    deleted_.clear();
}

void Shopware6Server::deleteOrderLater(const std::string& id)
{
    std::lock_guard lock(mutex_);
    deleted_.insert(id);
}

void Shopware6Server::rateLimit(int requests, int retryAfterSeconds)
{
    std::lock_guard lock(mutex_);
    rateLimited_ = requests;
    retryAfter_ = retryAfterSeconds;
}

void Shopware6Server::revokeTokens()
{
    std::lock_guard lock(mutex_);
    // issued_ is kept, so issuedTokens still lists the revoked tokens and the next token number
    // keeps counting up.
    validTokens_.clear();
}

void Shopware6Server::refuseTokens(bool on)
{
    std::lock_guard lock(mutex_);
    refuseTokens_ = on;
}

std::vector<Shopware6Server::Recorded> Shopware6Server::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts by path alone, whatever the method, and includes requests that got a 429, because handle
// records before it checks the rate limit.
int Shopware6Server::tokenRequests() const
{
    std::lock_guard lock(mutex_);
    return int(std::count_if(requests_.begin(), requests_.end(),
                             [](const Recorded& r) { return r.path == "/api/oauth/token"; }));
}

std::vector<std::string> Shopware6Server::issuedTokens() const
{
    std::lock_guard lock(mutex_);
    return issued_;
}

// The caller must hold the mutex. addOrder does not replace by id, so with two orders of one id
// the first one added is returned.
const Shopware6Server::Order* Shopware6Server::findOrder(const std::string& id) const
{
    const auto it = std::find_if(orders_.begin(), orders_.end(), [&](const Order& o) { return o.id == id; });
    return it == orders_.end() ? nullptr : &*it;
}

void Shopware6Server::handle(const httplib::Request& req, httplib::Response& res)
{
    std::lock_guard lock(mutex_);
    // Recording comes first, so refused, rate-limited and unauthorized requests all show up in
    // requests().
    requests_.push_back(Recorded{req.method, req.path, req.get_header_value("Authorization"),
                                 req.get_header_value("Content-Type"), req.body});
    if (rateLimited_ > 0) {
        --rateLimited_;
        if (retryAfter_ >= 0)
            res.set_header("Retry-After", std::to_string(retryAfter_));
        return answerJson(res, 429, errorBody("429", "Too many requests"));
    }
    // The token endpoint is checked before the bearer check because it is how a client gets a
    // token; it is still subject to the rate limit above.
    if (req.method == "POST" && req.path == "/api/oauth/token")
        return answerToken(req, res);
    const std::string auth = req.get_header_value("Authorization");
    // The prefix check is case-sensitive, and the text after the 7 characters of "Bearer " must be
    // a token that is still valid.
    if (auth.rfind("Bearer ", 0) != 0 || !validTokens_.count(auth.substr(7)))
        return answerJson(res, 401, errorBody("401", "The resource owner or authorization server denied the request."));
    if (req.method == "POST" && req.path == "/api/search/order")
        return answerSearch(req, res);
    if (req.method == "GET")
        return answerGet(req, res);
    answerJson(res, 405, errorBody("405", "Method not allowed"));
}

void Shopware6Server::answerToken(const httplib::Request& req, httplib::Response& res)
{
    const std::optional<json::Value> body = json::parse(QByteArray::fromStdString(req.body));
    if (!body || text(body->find(QStringLiteral("grant_type"))) != "client_credentials"
        || text(body->find(QStringLiteral("client_id"))) != clientId_
        || text(body->find(QStringLiteral("client_secret"))) != clientSecret_)
        return answerJson(res, 401, errorBody("401", "Client authentication failed"));
    // The request is answered with 200, but nothing is issued, so validTokens_ and issued_ stay
    // unchanged.
    if (refuseTokens_)
        return answerJson(res, 200, R"({"token_type":"Bearer"})");
    // With port 5000 the third token is "tok-5000-3"; the port keeps tokens from two servers in
    // one test apart.
    const std::string token = "tok-" + std::to_string(port_) + "-" + std::to_string(issued_.size() + 1);
    issued_.push_back(token);
    validTokens_.insert(token);
    answerJson(res, 200, R"({"token_type":"Bearer","expires_in":)" + std::to_string(expiresIn_)
                             + R"(,"access_token":")" + token + "\"}");
}

void Shopware6Server::answerSearch(const httplib::Request& req, httplib::Response& res)
{
    const std::optional<json::Value> body = json::parse(QByteArray::fromStdString(req.body));
    const json::Value* filters = body ? body->find(QStringLiteral("filter")) : nullptr;
    if (!filters || !filters->isArray() || filters->items().empty())
        return answerJson(res, 400, errorBody("400", "filter missing"));
    // Only the first filter is looked at; any further filters are ignored.
    const json::Value& filter = filters->items().front();
    if (text(filter.find(QStringLiteral("type"))) == "equals") {
        const std::string id = text(filter.find(QStringLiteral("value")));
        // A staged failure for the id wins over deleted_ and over the lookup.
        if (const auto f = singleFailures_.find(id); f != singleFailures_.end())
            return answerJson(res, f->second, errorBody(std::to_string(f->second), "Interner Fehler"));
        const Order* order = deleted_.count(id) ? nullptr : findOrder(id);
        if (!order)
            return answerJson(res, 200, R"({"data":[],"included":[],"meta":{"total":0}})");
        // The order's lineItems text becomes "included", and meta.total is always sent here,
        // whatever countTotal_ says.
        return answerJson(res, 200, "{\"data\":[" + resource(order->id, "order", order->attributes)
                                        + "],\"included\":" + order->lineItems + R"(,"meta":{"total":1}})");
    }
    // Any filter type other than "equals" is taken as the createdAt range; without a gte, from is
    // "" and every order passes.
    const json::Value* parameters = filter.find(QStringLiteral("parameters"));
    const std::string from = parameters ? text(parameters->find(QStringLiteral("gte"))) : std::string();
    std::vector<const Order*> found;
    for (const Order& o : orders_) {
        // Only the first 10 characters of createdAt are compared with gte, as text, so an order
        // created on the gte day itself passes a bare-date gte.
        if (o.createdAt.substr(0, 10) >= from)
            found.push_back(&o);
    }
    // stable_sort keeps orders with equal createdAt in the order they were added, so pages stay
    // repeatable.
    std::stable_sort(found.begin(), found.end(),
                     [](const Order* a, const Order* b) { return a->createdAt < b->createdAt; });
    const std::string limitText = text(body->find(QStringLiteral("limit")));
    const std::string pageText = text(body->find(QStringLiteral("page")));
    // Without a limit 25 is used, and any limit is cut to maxPageSize_: limit 100 with a maximum
    // of 50 gives 50 per page.
    const int limit = std::min(limitText.empty() ? 25 : std::stoi(limitText), maxPageSize_);
    const int page = pageText.empty() ? 1 : std::stoi(pageText);
    std::string data;
    // Page 3 with limit 10 covers indices 20 to 29; a page past the end gives an empty data array.
    for (std::size_t i = std::size_t(page - 1) * std::size_t(limit);
         i < found.size() && i < std::size_t(page) * std::size_t(limit); ++i)
        data += (data.empty() ? "" : ",") + resource(found[i]->id, "order", found[i]->attributes);
    std::string answer = "{\"data\":[" + data + "]";
    // The range answer has no "included", and meta only when countTotal_ is on.
    if (countTotal_)
        answer += R"(,"meta":{"total":)" + std::to_string(found.size()) + "}";
    answerJson(res, 200, answer + "}");
}

void Shopware6Server::answerGet(const httplib::Request& req, httplib::Response& res)
{
    // A suffix match against every staged ending, run before the routes; with several matches the
    // first key in map order wins.
    for (const auto& [end, status] : getFailures_) {
        if (req.path.size() >= end.size() && req.path.compare(req.path.size() - end.size(), end.size(), end) == 0)
            return answerJson(res, status, errorBody(std::to_string(status), "Interner Fehler"));
    }
    std::smatch m;
    if (std::regex_match(req.path, m, kOrderDetail)) {
        // findOrder ignores deleted_, so the detail routes still answer for an order marked with
        // deleteOrderLater.
        const Order* order = findOrder(m[1]);
        if (!order)
            return answerJson(res, 404, errorBody("404", "order not found"));
        if (m[2] == "billing-address")
            return answerJson(res, 200, "{\"data\":" + resource(order->id, "order_address", order->billing) + "}");
        if (m[2] == "addresses")
            return answerJson(res, 200, "{\"data\":[" + resource(order->id, "order_address", order->delivery) + "]}");
        return answerJson(res, 200, "{\"data\":" + resource(order->id, "order_customer", order->customer) + "}");
    }
    // The country pattern is tried first; if it fails, m is refilled by the currency match.
    const bool country = std::regex_match(req.path, m, kCountry);
    if (country || std::regex_match(req.path, m, kCurrency)) {
        const auto& table = country ? countries_ : currencies_;
        const auto it = table.find(m[1]);
        if (it == table.end())
            return answerJson(res, 404, errorBody("404", "not found"));
        return answerJson(res, 200, "{\"data\":" + resource(it->first, country ? "country" : "currency", it->second) + "}");
    }
    answerJson(res, 404, errorBody("404", "Unknown resource"));
}
