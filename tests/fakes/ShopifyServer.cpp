/*
 * Serves a fake shop admin API on loopback, plain or over TLS. handle records each request, then
 * checks in turn the rate limit, Basic credentials, the versioned path prefix and forced failures,
 * and then matches routes, newest first. The list routes page through orders_ or products_ using
 * cursors kept in cursors_; the write routes change products_ and images_. One mutex_ guards all
 * state. handle holds it for the whole route, so route handlers touch state unlocked, while the
 * setters and readers for the test lock it themselves.
 */
#include "fakes/ShopifyServer.h"
#include "fakes/Listening.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

namespace {

// ISO 8601 with optional milliseconds; an empty or malformed text gives an invalid QDateTime.
QDateTime instant(const std::string& iso)
{
    return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs);
}

// The query as it appears in the request target, after the first '?'; empty when there is none.
std::string query(const httplib::Request& req)
{
    const std::size_t at = req.target.find('?');
    return at == std::string::npos ? std::string() : req.target.substr(at + 1);
}

std::string compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The object under `key` of a JSON request body; an empty object when there is none.
QJsonObject bodyObject(const httplib::Request& req, const char* key)
{
    // A body that is not a JSON object, or that lacks the key or has a non-object under it, gives
    // an empty object, which callers treat as missing.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    return doc.isObject() ? doc.object().value(QLatin1String(key)).toObject() : QJsonObject();
}

// A price as the shop keeps it ("23.79"); a text or number that is no price gives nothing.
std::optional<QString> price(const QJsonValue& v)
{
    // Numbers are taken as they are and texts are parsed; other types fail. Example: "23.789"
    // gives "23.79", 5 gives "5.00", "abc" gives nothing.
    bool ok = v.isDouble();
    const double p = v.isString() ? v.toString().toDouble(&ok) : v.toDouble();
    return ok ? std::optional<QString>(QString::number(p, 'f', 2)) : std::nullopt;
}

} // namespace

ShopifyServer::ShopifyServer(std::string apiKey, std::string password, std::string version, const QString& certFile,
                             const QString& keyFile)
    : apiKey_(std::move(apiKey)), password_(std::move(password)), version_(std::move(version)),
      tls_(!certFile.isEmpty())
{
    // TLS exactly when a certificate file is given; tls_ also picks the scheme in origin and in
    // paging links.
    if (tls_)
        server_ = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                       keyFile.toLocal8Bit().constData());
    else
        server_ = std::make_unique<httplib::Server>();
    // Handlers receive the server and the path below "/admin/api/<version>"; for the per-product
    // routes, m[1] is the numeric id.
    route("GET", R"(/orders\.json)", [](ShopifyServer& s, const httplib::Request& req, httplib::Response& res,
                                        const std::smatch&) { s.answerList("orders", s.orders_, req, res); });
    route("GET", R"(/products\.json)", [](ShopifyServer& s, const httplib::Request& req, httplib::Response& res,
                                          const std::smatch&) { s.answerList("products", s.products_, req, res); });
    route("POST", R"(/products\.json)", [](ShopifyServer& s, const httplib::Request& req, httplib::Response& res,
                                           const std::smatch&) { s.createProduct(req, res); });
    route("PUT", R"(/products/(\d+)\.json)", [](ShopifyServer& s, const httplib::Request& req, httplib::Response& res,
                                                const std::smatch& m) { s.updateProduct(req, res, std::stoll(m[1])); });
    route("POST", R"(/products/(\d+)/images\.json)",
          [](ShopifyServer& s, const httplib::Request& req, httplib::Response& res, const std::smatch& m) {
              s.addImage(req, res, std::stoll(m[1]));
          });
    // Every method and path reaches handle, which matches routes itself, so unknown paths also get
    // a JSON 404.
    port_ = serveEverything(
        *server_, [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }, thread_);
}

ShopifyServer::~ShopifyServer()
{
    server_->stop();
    thread_.join();
}

QString ShopifyServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

std::string ShopifyServer::origin() const
{
    return (tls_ ? "https://" : "http://") + host().toStdString();
}

void ShopifyServer::answerJson(httplib::Response& res, int status, const std::string& body)
{
    res.status = status;
    res.set_content(body, "application/json; charset=utf-8");
}

// Replaces any item already stored under the same id.
void ShopifyServer::putOrder(Item order)
{
    std::lock_guard lock(mutex_);
    orders_[order.id] = std::move(order);
}

void ShopifyServer::putProduct(Item product)
{
    std::lock_guard lock(mutex_);
    products_[product.id] = std::move(product);
}

// Returns a copy made under the lock, so the test can read it while the server thread writes;
// nullopt for an unknown id.
std::optional<ShopifyServer::Item> ShopifyServer::order(long long id) const
{
    std::lock_guard lock(mutex_);
    const auto it = orders_.find(id);
    return it == orders_.end() ? std::nullopt : std::optional<Item>(it->second);
}

std::optional<ShopifyServer::Item> ShopifyServer::product(long long id) const
{
    std::lock_guard lock(mutex_);
    const auto it = products_.find(id);
    return it == products_.end() ? std::nullopt : std::optional<Item>(it->second);
}

std::vector<ShopifyServer::Item> ShopifyServer::products() const
{
    std::lock_guard lock(mutex_);
    std::vector<Item> all;
    for (const auto& [id, item] : products_)
        all.push_back(item);
    return all;
}

// Returns an id and advances the counter that creates also draw from, so the next created product
// gets a later id.
long long ShopifyServer::nextProductId()
{
    return nextProductId_++;
}

// handle searches from the back, so a later route wins over an earlier one for the same request.
void ShopifyServer::route(const std::string& method, const std::string& pathPattern, Handler handler)
{
    std::lock_guard lock(mutex_);
    routes_.push_back(Route{method, std::regex(pathPattern), std::move(handler)});
}

void ShopifyServer::setPageSize(int size)
{
    std::lock_guard lock(mutex_);
    pageSize_ = size;
}

void ShopifyServer::linkToOtherHost(bool on)
{
    std::lock_guard lock(mutex_);
    otherHost_ = on;
}

// The next `requests` requests of any kind get 429, even before credentials are checked; an empty
// retryAfter sends no Retry-After header.
void ShopifyServer::rateLimit(int requests, const std::string& retryAfter)
{
    std::lock_guard lock(mutex_);
    rateLimited_ = requests;
    retryAfter_ = retryAfter;
}

// Fails only the list answer for that resource and page number, counted from 1 along the cursor
// chain.
void ShopifyServer::failPage(const std::string& resource, int page, int status)
{
    std::lock_guard lock(mutex_);
    pageFailures_[{resource, page}] = status;
}

// Every page of that resource's list then answers this body with status 200 as text/html, until
// clearFailures.
void ShopifyServer::answerRaw(const std::string& resource, const std::string& body)
{
    std::lock_guard lock(mutex_);
    rawAnswers_[resource] = body;
}

// pageSize_, otherHost_, routes and stored data are kept.
void ShopifyServer::clearFailures()
{
    std::lock_guard lock(mutex_);
    rateLimited_ = 0;
    pageFailures_.clear();
    rawAnswers_.clear();
    requestFailures_.clear();
}

std::vector<ShopifyServer::Image> ShopifyServer::images() const
{
    std::lock_guard lock(mutex_);
    return images_;
}

// path is the part below the version prefix, such as "/products.json", compared exactly with the
// request path (no query).
void ShopifyServer::failRequest(const std::string& method, const std::string& path, int status)
{
    std::lock_guard lock(mutex_);
    requestFailures_[{method, path}] = status;
}

std::vector<ShopifyServer::Recorded> ShopifyServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts routed answers with status 200 or 201.
int ShopifyServer::answered() const
{
    std::lock_guard lock(mutex_);
    return answered_;
}

void ShopifyServer::handle(const httplib::Request& req, httplib::Response& res)
{
    std::lock_guard lock(mutex_);
    // Recorded first, so requests refused below are in the list too.
    requests_.push_back(Recorded{req.method, req.path, query(req), req.get_header_value("Authorization"),
                                 req.get_header_value("Content-Type"), req.body});
    if (rateLimited_ > 0) {
        --rateLimited_;
        if (!retryAfter_.empty())
            res.set_header("Retry-After", retryAfter_);
        return answerJson(res, 429, R"({"errors":"Exceeded 2 calls per second for api client. )"
                                    R"(Reduce request rates to resume uninterrupted service."})");
    }
    // The Basic value built from the configured key and password; any other Authorization,
    // including none, gets 401.
    const std::string expected =
        "Basic " + QByteArray::fromStdString(apiKey_ + ":" + password_).toBase64().toStdString();
    if (req.get_header_value("Authorization") != expected) {
        res.set_header("WWW-Authenticate", R"(Basic realm="Shopify API Realm")");
        return answerJson(res, 401, R"({"errors":"[API] Invalid API key or access token )"
                                    R"x((unrecognized login or wrong password)"})x");
    }
    const std::string base = "/admin/api/" + version_;
    // rfind at position 0 is a prefix test; the slash after the version stops a longer version
    // text from matching.
    if (req.path.rfind(base + "/", 0) != 0)
        return answerJson(res, 404, R"({"errors":"Not Found"})");
    const std::string below = req.path.substr(base.size());
    // Forced failures match the method and the exact path below the prefix; 403 gets a scope error
    // body, and any other status a generic error body.
    if (const auto f = requestFailures_.find({req.method, below}); f != requestFailures_.end())
        return answerJson(res, f->second,
                          f->second == 403 ? R"({"errors":"[API] This action requires merchant approval for )"
                                             R"(write_products scope."})"
                                           : R"({"errors":"Internal Server Error"})");
    // Newest route first, so a route added later overrides a constructor route for the same
    // request.
    for (auto r = routes_.rbegin(); r != routes_.rend(); ++r) {
        std::smatch m;
        if (r->method == req.method && std::regex_match(below, m, r->pattern)) {
            r->handler(*this, req, res, m);
            // Only 200 and 201 count; a route's own error answers do not.
            if (res.status == 200 || res.status == 201)
                ++answered_;
            return;
        }
    }
    answerJson(res, 404, R"({"errors":"Not Found"})");
}

std::string ShopifyServer::linkTo(const std::string& host, const std::string& resource, const std::string& token,
                                  int limit) const
{
    // Addressed as the client addressed the shop (a proxy in between included).
    const std::string origin = otherHost_ ? std::string("https://elsewhere.example")
                                          : (tls_ ? "https://" : "http://") + host;
    return "<" + origin + "/admin/api/" + version_ + "/" + resource + ".json?"
        + (limit > 0 ? "limit=" + std::to_string(limit) + "&" : std::string()) + "page_info=" + token + ">";
}

// Cursor paging as the shop system does it: the first page takes the filter, the next pages
// only their page_info (and a limit).
void ShopifyServer::answerList(const std::string& resource, const std::map<long long, Item>& store,
                               const httplib::Request& req, httplib::Response& res)
{
    // A limit the client named goes on in the links; without one the shop's page size holds.
    Cursor cursor{resource, req.get_param_value("updated_at_min"), 0, 0, 1};
    // The fresh cursor starts at offset 0 on page 1, and limit 0 stands for the page size. A named
    // limit outside 1 to 250 gets 400.
    if (req.has_param("limit")) {
        cursor.limit = std::stoi(req.get_param_value("limit"));
        if (cursor.limit < 1 || cursor.limit > 250)
            return answerJson(res, 400, R"({"errors":{"limit":"Invalid value"}})");
    }
    // page_info must name a cursor handed out for this same resource and may not come with
    // updated_at_min or status. The cursor then supplies the filter, offset and page, and a limit
    // named now replaces its own.
    if (req.has_param("page_info")) {
        const auto c = cursors_.find(req.get_param_value("page_info"));
        if (c == cursors_.end() || c->second.resource != resource)
            return answerJson(res, 400, R"({"errors":{"page_info":"Invalid value."}})");
        if (req.has_param("updated_at_min") || req.has_param("status"))
            return answerJson(res, 400, R"({"errors":{"page_info":"page_info cannot be combined with other )"
                                        R"(query parameters"}})");
        const int limit = req.has_param("limit") ? cursor.limit : c->second.limit;
        cursor = c->second;
        cursor.limit = limit;
    }
    // Page failures and raw answers apply once the cursor is known, so a failure on page 2 hits
    // only a request that follows a next link.
    if (const auto f = pageFailures_.find({resource, cursor.page}); f != pageFailures_.end())
        return answerJson(res, f->second, R"({"errors":"Internal Server Error"})");
    if (const auto raw = rawAnswers_.find(resource); raw != rawAnswers_.end()) {
        res.status = 200;
        return res.set_content(raw->second, "text/html");
    }

    // Example: limit 0 with pageSize_ 50 sends 50 items. store is a map, so items go out in id
    // order.
    const std::size_t size = std::size_t(cursor.limit > 0 ? cursor.limit : pageSize_);
    const QDateTime since = instant(cursor.updatedAtMin);
    std::vector<const Item*> found;
    for (const auto& [id, item] : store) {
        // With no filter everything is kept; otherwise items updated at or after updated_at_min.
        if (cursor.updatedAtMin.empty() || instant(item.updatedAt) >= since)
            found.push_back(&item);
    }
    std::string items;
    // i stops at the first item not sent, which becomes the next cursor's offset.
    std::size_t i = cursor.offset;
    for (; i < found.size() && i < cursor.offset + size; ++i)
        items += (items.empty() ? "" : ",") + found[i]->json;

    // A request without a Host header falls back to this server's own address.
    const std::string host = req.has_header("Host") ? req.get_header_value("Host") : this->host().toStdString();
    std::string link;
    // From page 2 on, a previous cursor steps back one page size, floored at 0: offset 100 with
    // size 50 gives 50, and offset 30 gives 0. Token numbers follow the count of cursors, and
    // cursors are never removed, so each token is new.
    if (cursor.page > 1) {
        const std::string token = "p" + std::to_string(cursors_.size() + 1);
        cursors_[token] = Cursor{resource, cursor.updatedAtMin, cursor.offset > size ? cursor.offset - size : 0, cursor.limit,
                                 cursor.page - 1};
        link = linkTo(host, resource, token, cursor.limit) + R"(; rel="previous")";
    }
    // A next link is made only when items remain past this page; it keeps the filter and limit and
    // counts the page up. Both links share one Link header, separated by a comma.
    if (i < found.size()) {
        const std::string token = "n" + std::to_string(cursors_.size() + 1);
        cursors_[token] = Cursor{resource, cursor.updatedAtMin, i, cursor.limit, cursor.page + 1};
        link += (link.empty() ? "" : ", ") + linkTo(host, resource, token, cursor.limit) + R"(; rel="next")";
    }
    if (!link.empty())
        res.set_header("Link", link);
    answerJson(res, 200, "{\"" + resource + "\":[" + items + "]}");
}

// A product as the shop keeps it after a create or an update: the given values over the old
// ones; the given variants replace the old ones, a variant id that the product lacks is refused.
void ShopifyServer::createProduct(const httplib::Request& req, httplib::Response& res)
{
    // id 0 stands for a new product.
    updateProduct(req, res, 0);
}

void ShopifyServer::updateProduct(const httplib::Request& req, httplib::Response& res, long long id)
{
    const QJsonObject in = bodyObject(req, "product");
    // A missing or empty "product" object gets 400, for an update as for a create.
    if (in.isEmpty())
        return answerJson(res, 400, R"({"errors":{"product":"Required parameter missing or invalid"}})");
    QJsonObject product;
    // An update starts from the stored product's JSON. A create needs a non-empty title (422
    // otherwise) and starts empty.
    if (id != 0) {
        const auto old = products_.find(id);
        if (old == products_.end())
            return answerJson(res, 404, R"({"errors":"Not Found"})");
        product = QJsonDocument::fromJson(QByteArray::fromStdString(old->second.json)).object();
    } else if (in.value(QLatin1String("title")).toString().isEmpty()) {
        return answerJson(res, 422, R"({"errors":{"title":["can't be blank"]}})");
    }
    QJsonObject oldVariants;
    // Old variants keyed by their id as text, so given ids can be looked up.
    for (const QJsonValue v : product.value(QLatin1String("variants")).toArray())
        oldVariants.insert(QString::number(v.toObject().value(QLatin1String("id")).toInteger()), v);
    QJsonArray variants;
    for (const QJsonValue given : in.value(QLatin1String("variants")).toArray()) {
        const QJsonObject g = given.toObject();
        QJsonObject v;
        // A given id must belong to this product, and its old fields are the base. A variant
        // without an id gets the next variant id, stock 0 and price "0.00".
        if (g.contains(QLatin1String("id"))) {
            const QString key = QString::number(g.value(QLatin1String("id")).toInteger());
            if (!oldVariants.contains(key))
                return answerJson(res, 422, R"({"errors":{"variants":["Variant does not exist"]}})");
            v = oldVariants.value(key).toObject();
        } else {
            v.insert(QLatin1String("id"), nextVariantId_++);
            v.insert(QLatin1String("inventory_quantity"), 0);
            v.insert(QLatin1String("price"), QLatin1String("0.00"));
        }
        // Given fields override, but id is never overwritten; price goes through price(), so
        // "23.8" is stored as "23.80".
        for (const QString& key : g.keys()) {
            if (key == QLatin1String("price")) {
                const std::optional<QString> p = price(g.value(key));
                if (!p)
                    return answerJson(res, 422, R"({"errors":{"price":["is not a number"]}})");
                v.insert(key, *p);
            } else if (key != QLatin1String("id")) {
                v.insert(key, g.value(key));
            }
        }
        variants.append(v);
    }
    // The product id is drawn only after every variant has passed, so a refused create uses none.
    if (id == 0)
        id = nextProductId_++;
    // Every variant, kept or new, gets the product's id.
    for (QJsonValueRef v : variants) {
        QJsonObject o = v.toObject();
        o.insert(QLatin1String("product_id"), id);
        v = o;
    }
    // Top-level fields from the request are copied in, including any "id" or "variants"; both are
    // overwritten below.
    for (const QString& key : in.keys())
        product.insert(key, in.value(key));
    const std::string updatedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    product.insert(QLatin1String("id"), id);
    // A status text that was given or stored stays; a missing or non-text status becomes "active".
    product.insert(QLatin1String("status"), product.value(QLatin1String("status")).toString(QLatin1String("active")));
    product.insert(QLatin1String("updated_at"), QString::fromStdString(updatedAt));
    // An update that names no variants leaves the product with an empty variant list.
    product.insert(QLatin1String("variants"), variants);
    // 201 when the id was new, as after a create; 200 for an update.
    const bool created = products_.find(id) == products_.end();
    products_[id] = Item{id, updatedAt, compact(product)};
    answerJson(res, created ? 201 : 200, compact(QJsonObject{{QLatin1String("product"), product}}));
}

void ShopifyServer::addImage(const httplib::Request& req, httplib::Response& res, long long id)
{
    if (products_.find(id) == products_.end())
        return answerJson(res, 404, R"({"errors":"Not Found"})");
    const QJsonObject in = bodyObject(req, "image");
    // The attachment must be valid base64 that decodes to at least one byte; a missing attachment
    // decodes to nothing and is refused as well.
    const auto decoded = QByteArray::fromBase64Encoding(in.value(QLatin1String("attachment")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return answerJson(res, 422, R"({"errors":{"image":["Image could not be processed"]}})");
    const QString filename = in.value(QLatin1String("filename")).toString();
    images_.push_back(Image{id, filename.toStdString(), decoded.decoded.toStdString()});
    // Image id and position both equal the number of images stored for all products, counting this
    // one, so they start at 1.
    const QJsonObject image{{QLatin1String("id"), qint64(images_.size())},
                            {QLatin1String("product_id"), id},
                            {QLatin1String("position"), qint64(images_.size())},
                            {QLatin1String("src"), QLatin1String("https://cdn.example/files/") + filename}};
    answerJson(res, 200, compact(QJsonObject{{QLatin1String("image"), image}}));
}
