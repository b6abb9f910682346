/*
 * Fakes a Shopware REST API on a loopback port, over HTTPS when a certificate is given and over
 * HTTP otherwise, guarded by Basic or Digest authentication. handle records every request together
 * with whether it passed the auth check, answers refused ones with a challenge, advances the
 * Digest nonce, and routes the rest. Tests stage failures, redirects, stalls and slow answers
 * through setters that take the mutex. Stalled answers wait on released_ until the destructor sets
 * stopping_, so shutdown does not wait out their time-outs. The TLS helpers cast server_ to the
 * SSL server and may only be called on a server built with a certificate.
 */
#include "fakes/ShopwareServer.h"
#include "fakes/Listening.h"

#include <QByteArray>
#include <QList>
#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <httplib.h>
#include <openssl/ssl.h>
#include <regex>

namespace {

const char* const kRealm = "Shopware REST-API";
// Digits only, and the whole path must match, so "/api/orders" with no id is not an order path.
const std::regex kOrderPath(R"(/api/orders/(\d+))");

std::string md5(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Reads key=value pairs, quoted or bare, and a repeated key keeps its last value: `username="u",
// nc=00000001` gives username u and nc 00000001.
std::map<std::string, std::string> digestParams(const std::string& header)
{
    std::map<std::string, std::string> params;
    static const std::regex pair(R"re((\w+)=(?:"([^"]*)"|([^,\s]*)))re");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), pair); it != std::sregex_iterator(); ++it)
        params[(*it)[1]] = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
    return params;
}

std::string queryOf(const std::string& target)
{
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

} // namespace

std::string ShopwareServer::Recorded::header(const std::string& name) const
{
    return headerValue(name).value_or(std::string());
}

bool ShopwareServer::Recorded::hasHeader(const std::string& name) const
{
    return headerValue(name).has_value();
}

// Searches the recorded header text that handle writes as "Name: value" lines, ignoring case, and
// returns the first match; a repeated header yields only its first value.
std::optional<std::string> ShopwareServer::Recorded::headerValue(const std::string& name) const
{
    const QByteArray wanted = QByteArray::fromStdString(name).toLower() + ": ";
    for (const QByteArray& line : QByteArray::fromStdString(headers).split('\n')) {
        if (line.toLower().startsWith(wanted))
            return line.mid(wanted.size()).toStdString();
    }
    return std::nullopt;
}

// The first nonce is an MD5 of the steady clock's count, so it differs between server instances.
ShopwareServer::ShopwareServer(std::string user, std::string password, Challenge challenge, const QString& certFile,
                               const QString& keyFile)
    : user_(std::move(user)), password_(std::move(password)), challenge_(challenge), tls_(!certFile.isEmpty()),
      nonce_(md5(std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
{
    // A non-empty certFile picks the SSL server, which refuseTlsResumption and tlsResumptions cast
    // to.
    if (tls_)
        server_ = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                       keyFile.toLocal8Bit().constData());
    else
        server_ = std::make_unique<httplib::Server>();
    port_ = serveEverything(
        *server_, [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }, thread_);
}

ShopwareServer::~ShopwareServer()
{
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock and then notified, so stalled handlers and content
        // providers waiting on released_ wake before stop; otherwise each could hold shutdown for
        // up to 60 seconds.
        stopping_ = true;
    }
    released_.notify_all();
    server_->stop();
    thread_.join();
}

QString ShopwareServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/api/").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port_);
}

void ShopwareServer::addOrder(int id, const std::string& orderJson)
{
    std::lock_guard lock(mutex_);
    orders_[id] = orderJson;
}

void ShopwareServer::failOrder(int id, int status, const std::string& body)
{
    std::lock_guard lock(mutex_);
    failures_[id] = {status, body};
}

void ShopwareServer::beforeOrder(int id, std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    beforeOrder_[id] = std::move(action);
}

void ShopwareServer::stallOrder(int id)
{
    std::lock_guard lock(mutex_);
    stalled_.insert(id);
}

void ShopwareServer::redirectOrder(int id, int toId)
{
    std::lock_guard lock(mutex_);
    redirects_[id] = toId;
}

void ShopwareServer::answerNonJson(bool on)
{
    std::lock_guard lock(mutex_);
    nonJson_ = on;
}

void ShopwareServer::failPut(int id, int status)
{
    std::lock_guard lock(mutex_);
    putFailures_[id] = status;
}

void ShopwareServer::setPutAnswer(const std::string& body)
{
    std::lock_guard lock(mutex_);
    putAnswer_ = body;
}

void ShopwareServer::stallMidAnswer(int id)
{
    std::lock_guard lock(mutex_);
    stalledMidway_.insert(id);
}

void ShopwareServer::trickleOrder(int id, std::chrono::milliseconds every)
{
    std::lock_guard lock(mutex_);
    trickled_[id] = every;
}

void ShopwareServer::closeAfterEachAnswer()
{
    // This does not take the mutex and limits each connection to one request.
    server_->set_keep_alive_max_count(1);
}

void ShopwareServer::expireNonceAfter(int requests, bool markStale)
{
    std::lock_guard lock(mutex_);
    nonceLife_ = requests;
    markStale_ = markStale;
}

void ShopwareServer::refuseTlsResumption()
{
    SSL_CTX* ctx = static_cast<httplib::SSLServer&>(*server_).ssl_context();
    // Turns off both the session cache and tickets so every handshake is a full one, which
    // tlsResumptions, counting session cache hits, can then show.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(ctx, 0);
}

long ShopwareServer::tlsResumptions() const
{
    return SSL_CTX_sess_hits(static_cast<httplib::SSLServer&>(*server_).ssl_context());
}

std::vector<ShopwareServer::Recorded> ShopwareServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<ShopwareServer::Recorded> ShopwareServer::authorizedRequests() const
{
    std::lock_guard lock(mutex_);
    std::vector<Recorded> result;
    for (std::size_t i = 0; i < requests_.size(); ++i) {
        // authorized_ is filled in step with requests_, so index i belongs to the same request in
        // both.
        if (authorized_[i])
            result.push_back(requests_[i]);
    }
    return result;
}

void ShopwareServer::handle(const httplib::Request& req, httplib::Response& res)
{
    std::unique_lock lock(mutex_);
    // Both Basic and Digest are checked here, and the outcome is recorded before a refused request
    // is challenged.
    const bool ok = authorized(req);
    std::string headers;
    for (const auto& [name, value] : req.headers)
        headers += name + ": " + value + "\n";
    requests_.push_back(Recorded{req.method, req.path, queryOf(req.target), std::move(headers), req.body});
    authorized_.push_back(ok);
    if (!ok)
        return challenge(req, res);
    // Only authorized requests count towards the nonce's life.
    countNonceUse();
    std::smatch m;
    if (answerFailure(req, res))
        return;
    if (req.path.rfind("/api/articles", 0) == 0 || req.path.rfind("/api/variants/", 0) == 0)
        return req.method == "GET" ? answerArticles(req, res) : answerArticleWrite(req, res);
    if (req.method == "POST" && req.path == "/api/VizOveviRaruvuzur/")
        return answerDocument(req, res);
    if (req.method == "PUT" && std::regex_match(req.path, m, kOrderPath))
        return answerPut(std::stoi(m[1]), res);
    // The lock is handed on so a stalled answer can wait on released_ and free the mutex while it
    // waits.
    if (req.method == "GET")
        return answerGet(req, res, lock);
    res.status = 405;
    res.set_content("{\"success\":false,\"message\":\"Method not allowed\"}", "application/json");
}

bool ShopwareServer::authorized(const httplib::Request& req) const
{
    const std::string header = req.get_header_value("Authorization");
    // Correct Basic credentials are accepted even when the server challenges with Digest.
    if (header.rfind("Basic ", 0) == 0) {
        const std::string expected = QByteArray::fromStdString(user_ + ":" + password_).toBase64().toStdString();
        return header == "Basic " + expected;
    }
    if (challenge_ == Challenge::Basic)
        return false;
    if (header.rfind("Digest ", 0) != 0)
        return false;
    auto p = digestParams(header.substr(7));
    // uri must equal the request target with its query string, and the nonce must be the current
    // one, so a rotated nonce fails here.
    if (p["username"] != user_ || p["nonce"] != nonce_ || p["uri"] != req.target)
        return false;
    const std::string ha1 = md5(user_ + ":" + kRealm + ":" + password_);
    const std::string ha2 = md5(req.method + ":" + p["uri"]);
    // Without qop the short digest form is expected; with qop the client's nc and cnonce go into
    // the hash as well.
    const std::string expected = p["qop"].empty()
        ? md5(ha1 + ":" + nonce_ + ":" + ha2)
        : md5(ha1 + ":" + nonce_ + ":" + p["nc"] + ":" + p["cnonce"] + ":" + p["qop"] + ":" + ha2);
    return p["response"] == expected;
}

void ShopwareServer::countNonceUse()
{
    // With a life of 3, the third authorized use rotates the nonce to the MD5 of the old one, so a
    // fourth request with the old nonce is refused and challenged.
    if (challenge_ != Challenge::Digest || nonceLife_ <= 0 || ++nonceUses_ < nonceLife_)
        return;
    nonce_ = md5(nonce_);
    nonceUses_ = 0;
}

void ShopwareServer::challenge(const httplib::Request& req, httplib::Response& res) const
{
    res.status = 401;
    const std::string sent = req.get_header_value("Authorization");
    // stale=true is sent only when markStale_ is on and the client sent Digest with a nonce other
    // than the current one.
    const bool stale = markStale_ && sent.rfind("Digest ", 0) == 0 && digestParams(sent.substr(7))["nonce"] != nonce_;
    if (challenge_ == Challenge::Basic)
        res.set_header("WWW-Authenticate", std::string("Basic realm=\"") + kRealm + "\"");
    else
        res.set_header("WWW-Authenticate", std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", nonce=\""
                                               + nonce_ + "\", opaque=\"" + md5(kRealm) + "\""
                                               + (stale ? ", stale=true" : ""));
    res.set_content("{\"success\":false,\"message\":\"Invalid or missing auth\"}", "application/json");
}

void ShopwareServer::answerGet(const httplib::Request& req, httplib::Response& res, std::unique_lock<std::mutex>& lock)
{
    // Switched on, this covers every GET, including the list, and no status is set here.
    if (nonJson_) {
        res.set_content("<html><body><h1>Wartungsmodus</h1></body></html>", "text/html");
        return;
    }
    if (req.path == "/api/orders") {
        // The filter value is taken as the lowest order id; without it the list starts at 0.
        const std::string from = req.get_param_value("filter[0][value]");
        res.set_content(listAnswer(from.empty() ? 0 : std::stoll(from)), "application/json");
        return;
    }
    std::smatch m;
    if (!std::regex_match(req.path, m, kOrderPath)) {
        res.status = 404;
        res.set_content("{\"success\":false,\"message\":\"Unknown resource\"}", "application/json");
        return;
    }
    const long long id = std::stoll(m[1]);
    // The action runs only once, since it is taken out and erased before the call, and it runs
    // with the mutex held, so it must not call the server's locking setters.
    if (const auto b = beforeOrder_.find(id); b != beforeOrder_.end()) {
        const std::function<void()> action = std::move(b->second);
        beforeOrder_.erase(b);
        action();
    }
    if (stalled_.count(id)) {
        // Waits until the server stops; a client without a time-out would hang here.
        released_.wait_for(lock, std::chrono::seconds(60), [this] { return stopping_; });
        return;
    }
    // Precedence is staged failure, then redirect, then stored order, then 404.
    if (const auto f = failures_.find(id); f != failures_.end()) {
        res.status = f->second.first;
        res.set_content(f->second.second, "application/json");
    } else if (const auto r = redirects_.find(id); r != redirects_.end()) {
        res.set_redirect("/api/orders/" + std::to_string(r->second));
    } else if (const auto o = orders_.find(id); o != orders_.end()) {
        std::string body = "{\"data\":" + o->second + ",\"success\":true}";
        if (stalledMidway_.count(id))
            return slowAnswer(res, std::move(body), std::nullopt);
        if (const auto t = trickled_.find(id); t != trickled_.end())
            return slowAnswer(res, std::move(body), t->second);
        res.set_content(body, "application/json");
    } else {
        res.status = 404;
        res.set_content("{\"success\":false,\"message\":\"Order by id " + std::to_string(id) + " not found\"}",
                        "application/json");
    }
}

void ShopwareServer::slowAnswer(httplib::Response& res, std::string body,
                                std::optional<std::chrono::milliseconds> trickle)
{
    const std::size_t size = body.size();
    // The provider runs after handle has returned, so it takes the mutex itself.
    res.set_content_provider(size, "application/json",
                             [this, body = std::move(body), trickle](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::unique_lock lock(mutex_);
                                 if (trickle) {
                                     // In trickle mode each call writes one byte and then waits
                                     // the interval: a 200-byte body at 10 ms takes about 2
                                     // seconds, and the answer ends early once stopping_ is set.
                                     sink.write(body.data() + offset, 1);
                                     return !released_.wait_for(lock, *trickle, [this] { return stopping_; });
                                 }
                                 // Otherwise the first call sends half the body and the next one
                                 // waits for shutdown and then ends the answer, so the client gets
                                 // less than the announced length.
                                 if (offset == 0)
                                     return sink.write(body.data(), body.size() / 2);
                                 released_.wait_for(lock, std::chrono::seconds(60), [this] { return stopping_; });
                                 return false;
                             });
}

void ShopwareServer::answerPut(int id, httplib::Response& res)
{
    // A staged PUT failure answers its status with the same "not found" message whatever that
    // status is.
    if (const auto f = putFailures_.find(id); f != putFailures_.end()) {
        res.status = f->second;
        res.set_content("{\"success\":false,\"message\":\"Order by id " + std::to_string(id) + " not found\"}",
                        "application/json");
        return;
    }
    // A non-empty putAnswer_ is sent as it is; otherwise the answer echoes the id and builds a
    // location from baseUrl.
    const std::string body = !putAnswer_.empty() ? putAnswer_
        : "{\"success\":true,\"data\":{\"id\":" + std::to_string(id) + ",\"location\":\"" + baseUrl().toStdString()
            + "orders/" + std::to_string(id) + "\"}}";
    res.set_content(body, "application/json");
}

std::string ShopwareServer::listAnswer(long long fromId) const
{
    std::string data;
    int total = 0;
    // orders_ is ordered by id and lower_bound includes fromId: with orders 3, 5 and 8 and fromId
    // 5, the answer lists 5 and 8 with total 2.
    for (auto it = orders_.lower_bound(fromId); it != orders_.end(); ++it, ++total)
        data += (data.empty() ? "" : ",") + it->second;
    return "{\"data\":[" + data + "],\"total\":" + std::to_string(total) + ",\"success\":true}";
}
