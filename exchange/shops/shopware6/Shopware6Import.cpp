/*
 * Imports Shopware 6 orders through the shop's Admin API into the order rows.
 * Shopware6OrderListeHolen opens the connection for the run and fetches a token. listPage then
 * walks the search pages, sorted by creation date from the Shop_UpdatedAfter watermark, and passes
 * each unknown order to Shopware6SingleOrderHolen and writeOrder. These pull the addresses,
 * countries, currency and customer through Shopware6HoleDetails and write all new positions in one
 * call. Every request goes through send, which uses the open session_, the bearer token held in
 * the shared TokenStore under tokenKey, the retries waitForRetry allows, and one token renewal on
 * 401.
 */
#include "exchange/shops/shopware6/Shopware6Import.h"

#include "core/AppContext.h"
#include "core/GF.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "platform/Files.h"
#include "platform/db/Database.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/Json.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace {

// Both the order list and the single-order lookup go through this one search endpoint; they differ
// only in the request body.
const QString kSearch = QStringLiteral("search/order");

QString lit(const char* s)
{
    return QString::fromUtf8(s);
}

json::Value str(const QString& s)
{
    return json::Value::string(s);
}

json::Value arrayOf(json::Value element)
{
    json::Value a = json::Value::array();
    a.append(std::move(element));
    return a;
}

// Shopware 6 keys are 32 hex digits; only such an id goes into an address or a file name.
const QString& checkedKey(const QString& id)
{
    static const QRegularExpression key(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!key.match(id).hasMatch())
        throw webapi::UnsafeId(id);
    return id;
}

// The key of a linked record (country, currency); a missing or empty one is named in the log.
QString linkedKey(const json::Value& object, const QString& key)
{
    const QString id = webapi::readLenient(object, key);
    if (id.isEmpty())
        throw webapi::MissingKey(key);
    return checkedKey(id);
}

// A null pointer or a non-object value both fail under the name given in what, not under the name
// of the value.
const json::Value& objectOf(const json::Value* v, const QString& what)
{
    if (!v || !v->isObject())
        throw webapi::MissingKey(what);
    return *v;
}

// The first element of an array member; an empty or missing array is a failure.
const json::Value& firstOf(const json::Value& object, const QString& key)
{
    const json::Value* a = object.find(key);
    if (!a || !a->isArray() || a->items().empty())
        throw webapi::MissingKey(key);
    return a->items().front();
}

// An empty text fails here too. Because Shopware6HoleDetails returns an empty string after a
// logged failure, this turns a failed detail request into an exception that ends the whole order.
json::Value parsedObject(const QString& text, const char* what)
{
    std::optional<json::Value> v = json::parse(text);
    if (!v || !v->isObject())
        throw std::runtime_error(("Keine Daten: " + lit(what)).toStdString());
    return std::move(*v);
}

// "2024-03-31T23:30:00+02:00" in UTC; a text without offset is UTC already.
QDateTime utcOf(const QString& text)
{
    // Accepts "Z", "+hh:mm" or "+hhmm" at the very end of the text; anything else counts as having
    // no offset.
    static const QRegularExpression offset(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    const QString withZone = offset.match(text).hasMatch() ? text : text + QLatin1Char('Z');
    const QDateTime t = QDateTime::fromString(withZone, Qt::ISODateWithMs);
    if (!t.isValid())
        throw std::runtime_error(("Ungültiges Datum: " + text).toStdString());
    return t.toUTC();
}

QString lenient(const json::Value& object, const char* key)
{
    return webapi::readLenient(object, lit(key));
}

double number(const json::Value& object, const char* key)
{
    return TGF::GetNumberFromJsonObject(object, lit(key));
}

// Maps one order-row column to the JSON key it is read from.
struct FieldRule {
    const char* column;
    const char* key;
};

const FieldRule kBilling[] = {{"ShopNachname", "lastName"}, {"ShopVorname", "firstName"}, {"ShopFirma", "company"},
                              {"ShopStrasse", "street"},    {"ShopPostleitzahl", "zipcode"}, {"ShopOrt", "city"},
                              {"ShopTelefon", "phoneNumber"}};
// The delivery address carries no phone column. Only the billing address fills ShopTelefon.
const FieldRule kDelivery[] = {{"ShopLieferNachname", "lastName"}, {"ShopLieferVorname", "firstName"},
                               {"ShopLieferFirma", "company"},     {"ShopLieferStrasse", "street"},
                               {"ShopLieferPLZ", "zipcode"},       {"ShopLieferOrt", "city"}};
// Read from the orderCustomer resource, not from either address.
const FieldRule kCustomer[] = {
    {"ShopEmail", "email"}, {"ShopCustomerID", "customerId"}, {"ShopCustomerNumber", "customerNumber"}};

template <std::size_t N>
void fill(OrderPosition& row, const json::Value& from, const FieldRule (&rules)[N])
{
    for (const FieldRule& r : rules)
        row.insert(lit(r.column), lenient(from, r.key));
}

// What the positions of one order share.
struct OrderParts {
    QString id;
    json::Value order, billing, billingCountry, delivery, deliveryCountry, currency, customer;
};

OrderPosition headerRow(const OrderParts& p, const QDateTime& utc)
{
    // ShopDatum is midnight of the UTC date and ShopUhrzeit is the UTC time of day, both taken
    // from the same converted instant. Laenderkuerzel repeats the delivery country's iso code.
    OrderPosition row{
        {QStringLiteral("OrderID"), p.id},
        {QStringLiteral("ShopOrderNummer"), lenient(p.order, "orderNumber")},
        {QStringLiteral("ShopDatum"), QDateTime(utc.date(), QTime(0, 0))},
        {QStringLiteral("ShopUhrzeit"), utc.time()},
        {QStringLiteral("ShopGesamtVersandkosten"), number(p.order, "shippingTotal")},
        {QStringLiteral("ShopAuftragsSumme"), number(p.order, "amountTotal")},
        {QStringLiteral("ShopLand"), lenient(p.billingCountry, "name")},
        {QStringLiteral("ShopLaenderkuerzel"), lenient(p.billingCountry, "iso")},
        {QStringLiteral("ShopLieferLand"), lenient(p.deliveryCountry, "name")},
        {QStringLiteral("ShopLieferLaenderkuerzel"), lenient(p.deliveryCountry, "iso")},
        {QStringLiteral("Laenderkuerzel"), lenient(p.deliveryCountry, "iso")},
        {QStringLiteral("ShopWaehrung"), lenient(p.currency, "isoCode")},
    };
    // The header is built once per order and copied into every position row by positionRow.
    fill(row, p.billing, kBilling);
    fill(row, p.delivery, kDelivery);
    fill(row, p.customer, kCustomer);
    return row;
}

OrderPosition positionRow(const OrderPosition& header, const QString& positionId, const json::Value& item)
{
    const json::Value& price = objectOf(item.find(QStringLiteral("price")), QStringLiteral("price"));
    // Only the first calculated tax entry is read. An item whose price has no calculatedTaxes
    // fails the whole order.
    const json::Value& tax = firstOf(price, QStringLiteral("calculatedTaxes"));
    // A voucher or credit line has no product behind it, so no product number: it is a
    // position all the same, and without it the order could never be written whole.
    const json::Value* payload = item.find(QStringLiteral("payload"));
    const QString productNumber = payload && payload->isObject() ? lenient(*payload, "productNumber") : QString();
    OrderPosition row = header;
    row.insert(QStringLiteral("ShopItemID"), positionId);
    row.insert(QStringLiteral("ShopItemPosition"), number(item, "position"));
    row.insert(QStringLiteral("ShopAnzahl"), number(item, "quantity"));
    row.insert(QStringLiteral("ShopMWSTSatz"), number(tax, "taxRate"));
    // The stored unit price is the tax entry's price plus its tax, e.g. price 10.00 and tax 1.90
    // give 11.90.
    row.insert(QStringLiteral("ShopEinzelpreis"), number(tax, "price") + number(tax, "tax"));
    row.insert(QStringLiteral("ShopArtikelbeschreibung"), lenient(item, "label"));
    row.insert(QStringLiteral("ShopArtikelnummer"), productNumber);
    return row;
}

} // namespace

namespace shopware6 {

// The returned pointer points into the hash and is used right away by the callers here. A later
// put or drop may invalidate it.
const TokenStore::Token* TokenStore::find(const QString& shopKey) const
{
    const auto it = tokens_.constFind(shopKey);
    return it == tokens_.cend() ? nullptr : &it.value();
}

// A function-local static, so one store is shared by every caller for the whole program run and is
// created on the first call.
TokenStore& programTokens()
{
    static TokenStore store;
    return store;
}

} // namespace shopware6

Shopware6Import::Shopware6Import(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders,
                                 http::Options options, shopware6::TokenStore& tokens)
    : ctx_(ctx), log_(log), shops_(shops), orders_(orders), options_(std::move(options)), tokens_(tokens)
{
}

QString Shopware6Import::shopLabel() const
{
    return shops_.currentKind() + QLatin1Char('/') + shops_.currentShop();
}

// A token is reused only while the shop name, the ShopScriptPfad and the ApiUserName all match; a
// change to any of them gives a new key. The newline separators keep, say, "ab"+"c" and "a"+"bc"
// apart.
QString Shopware6Import::tokenKey() const
{
    const DataSet& shop = shops_.queryShops;
    return shops_.currentShop() + QLatin1Char('\n') + shop.text(QStringLiteral("ShopScriptPfad")) + QLatin1Char('\n')
        + shop.text(QStringLiteral("ApiUserName"));
}

// One request to the current shop. A 429 waits as the shop asks (bounded) and tries again; a
// 401 on a token the shop no longer takes gets a new token once.
http::Response Shopware6Import::send(http::Method method, const QString& path, const QByteArray& body, bool bearer)
{
    // renewed limits token renewal to one per request, so a shop that keeps answering 401 ends
    // with the error instead of looping.
    bool renewed = false;
    for (int attempt = 0;; ++attempt) {
        http::Request r;
        r.method = method;
        // session_ must be open; the SessionScope in Shopware6OrderListeHolen provides it for the
        // length of the import.
        r.url = shops_.queryShops.text(QStringLiteral("ShopScriptPfad")) + path;
        r.body = body;
        r.contentType = "application/json";
        if (bearer) {
            const shopware6::TokenStore::Token* token = tokens_.find(tokenKey());
            // With no token in the store the header still goes out as "Bearer " with an empty
            // value, and a 401 then triggers the single renewal below.
            r.headers.append({"Authorization", "Bearer " + (token ? token->value.toUtf8() : QByteArray())});
        }
        try {
            return session_->send(r);
        } catch (const http::HttpError& e) {
            // waitForRetry gets the attempt count and decides both whether to wait and how often;
            // only its answer continues the loop.
            if (webapi::waitForRetry(e, attempt, log_))
                continue;
            if (e.code() == 401 && bearer && !renewed) {
                renewed = true;
                tokens_.drop(tokenKey());
                // The token request itself is sent with bearer false, so it can never re-enter
                // this renewal branch.
                Shopware6TokenHolen();
                continue;
            }
            throw;
        }
    }
}

void Shopware6Import::Shopware6TokenHolen()
{
    // Makes sure the folder named after the Shopware 6 kind exists under the program path before
    // any answer copy is written.
    files::ensureFolder(ctx_.Programmpfad + QString::fromLatin1(webapi::kShopware6.name));
    const QString key = tokenKey();
    const shopware6::TokenStore::Token* held = tokens_.find(key);
    // A stored, non-empty token that is still valid is reused without a request.
    if (held && !held->value.isEmpty() && held->validUntil > ctx_.now())
        return;
    const DataSet& shop = shops_.queryShops;
    json::Value body = json::Value::object();
    body.add(QStringLiteral("client_id"), str(shop.text(QStringLiteral("ApiUserName"))));
    body.add(QStringLiteral("client_secret"), str(shop.text(QStringLiteral("ApiPassword"))));
    body.add(QStringLiteral("grant_type"), str(QStringLiteral("client_credentials")));
    log_.writelogentry(QStringLiteral("Hole Shopware6-Token ") + shopLabel());
    const http::Response answer = send(http::Method::Post, QStringLiteral("oauth/token"), body.compact().toUtf8(), false);
    const std::optional<json::Value> doc = json::parse(answer.body);
    // An answer without access_token leaves the store as it was; only an error from send raises.
    if (!doc || !doc->isObject() || !doc->find(QStringLiteral("access_token")))
        return;
    // Example: expires_in 600 gives now plus ten minutes. A value that does not read as a number
    // converts to 0, so the token counts as expired at the next call.
    const QDateTime until = ctx_.now().addSecs(webapi::readPlain(*doc, QStringLiteral("expires_in")).toLongLong());
    tokens_.put(key, {webapi::readText(*doc, QStringLiteral("access_token")), until});
    log_.writelogentry(QStringLiteral("TOKEN erhalten gültig bis: ") + german::dateTimeToStr(until));
}

void Shopware6Import::Shopware6OrderListeHolen()
{
    const http::SessionScope step(session_, options_);
    // Not caught: without a token the import ends here and the dispatcher logs it.
    Shopware6TokenHolen();

    const QVariant stored = shops_.queryShops.value(QStringLiteral("Shop_UpdatedAfter"));
    // With no watermark stored, the search starts at 1899-12-30 and so takes every order created
    // on or after that date.
    const QDate since = stored.isNull() ? QDate(1899, 12, 30) : db::toDateTime(stored).date();
    json::Value sort = json::Value::object();
    sort.add(QStringLiteral("field"), str(QStringLiteral("createdAt")));
    sort.add(QStringLiteral("order"), str(QStringLiteral("ASC")));
    json::Value range = json::Value::object();
    range.add(QStringLiteral("gte"), str(since.toString(QStringLiteral("yyyy-MM-dd"))));
    json::Value filter = json::Value::object();
    filter.add(QStringLiteral("type"), str(QStringLiteral("range")));
    filter.add(QStringLiteral("field"), str(QStringLiteral("createdAt")));
    filter.add(QStringLiteral("parameters"), std::move(range));
    json::Value search = json::Value::object();
    search.add(QStringLiteral("sort"), arrayOf(std::move(sort)));
    search.add(QStringLiteral("filter"), arrayOf(std::move(filter)));

    log_.writelogentry(QStringLiteral("Starte Import ") + shopLabel());
    // Removes the orders.json copy before the first page writes one.
    webapi::AnswerCopies(ctx_.Programmpfad, webapi::kShopware6).removeList(QStringLiteral("orders.json"));
    orders_.openForShop();
    // After an order that did not go through, the watermark stays where it covers that order.
    bool holding = false;
    qint64 seen = 0;
    // Any error other than a failed rollback ends the page walk with a log entry. The watermark
    // keeps whatever the written orders moved it to.
    try {
        // listPage does all the work of each page; pages count from 1 and the loop ends when it
        // returns false.
        for (int page = 1; listPage(search, page, seen, holding); ++page) {
        }
    } catch (const db::RollbackFailed&) {
        // A failed rollback is passed on to the caller, as in every catch of this file, and is
        // never turned into a logged failure.
        throw;
    } catch (const std::exception& e) {
        webapi::logFailure(log_, e);
    }
}

// One page of the order search; true when another page may follow.
bool Shopware6Import::listPage(const json::Value& search, int page, qint64& seen, bool& holding)
{
    // The page fields go into a copy, so the shared search stays the same for every page.
    json::Value body = search;
    body.add(QStringLiteral("page"), json::Value::number(QString::number(page)));
    body.add(QStringLiteral("limit"), json::Value::number(QString::number(kPageSize)));
    body.add(QStringLiteral("total-count-mode"), json::Value::number(QStringLiteral("1")));
    const http::Response answer = send(http::Method::Post, kSearch, body.compact().toUtf8(), true);
    log_.writelogentry(QStringLiteral("ResponseCode: ") + QString::number(answer.status));
    const QString text = QString::fromUtf8(answer.body);
    webapi::AnswerCopies(ctx_.Programmpfad, webapi::kShopware6).writeList(QStringLiteral("orders.json"), text);

    const std::optional<json::Value> doc = json::parse(text);
    const json::Value* data = doc && doc->isObject() ? doc->find(QStringLiteral("data")) : nullptr;
    // A missing, malformed or empty data array ends the walk.
    if (!data || !data->isArray() || data->items().empty())
        return false;
    QStringList ids;
    for (const json::Value& order : data->items())
        ids.append(webapi::readPlain(order, QStringLiteral("id")));
    // One lookup for the whole page. Orders already in the rows are skipped without a request and
    // do not move the watermark.
    const QSet<QString> known = orders_.knownOrders(ids);
    for (const QString& id : ids) {
        if (known.contains(id))
            continue;
        QDate orderDate;
        const Outcome outcome = Shopware6SingleOrderHolen(id, &orderDate);
        // holding stays true for the rest of the run once any order fails. Orders are sorted
        // ascending by createdAt, so later orders do not move the watermark past the failed one,
        // and the next run reaches it again.
        holding = holding || outcome == Outcome::Failed;
        // A Gone order neither holds nor advances the watermark.
        if (outcome == Outcome::Written && !holding)
            advanceWatermark(orderDate);
    }
    // The total, when the shop counts it, says whether orders are left.
    const json::Value* meta = doc->find(QStringLiteral("meta"));
    const json::Value* total = meta && meta->isObject() ? meta->find(QStringLiteral("total")) : nullptr;
    // Example with a total of 250 and kPageSize 100: seen becomes 100, 200 and then 250, so the
    // third page returns false.
    seen += ids.size();
    // The total must be a JSON number; a total sent as a string falls through to the no-count
    // case.
    if (total && total->kind() == json::Kind::Number)
        return seen < total->text().toLongLong();
    // Without a count, only an empty page ends the search: the shop may cut our page size.
    return true;
}

void Shopware6Import::advanceWatermark(const QDate& orderDate)
{
    DataSet& shop = shops_.queryShops;
    // The watermark is set to midnight one day before the order's UTC date, e.g. an order of
    // 2024-03-31 gives 2024-03-30 00:00. The next search therefore overlaps, and the already known
    // orders in the overlap are skipped.
    const QDateTime next(orderDate.addDays(-1), QTime(0, 0));
    const QVariant stored = shop.value(QStringLiteral("Shop_UpdatedAfter"));
    // The watermark only moves forward; an equal or later stored value is kept and the dataset is
    // not posted.
    if (!stored.isNull() && db::toDateTime(stored) >= next)
        return;
    shop.setValue(QStringLiteral("Shop_UpdatedAfter"), next);
    shop.post();
}

Shopware6Import::Outcome Shopware6Import::Shopware6SingleOrderHolen(const QString& orderId, QDate* orderDate)
{
    try {
        Shopware6TokenHolen();
        json::Value filter = json::Value::object();
        filter.add(QStringLiteral("type"), str(QStringLiteral("equals")));
        filter.add(QStringLiteral("field"), str(QStringLiteral("id")));
        filter.add(QStringLiteral("value"), str(orderId));
        json::Value associations = json::Value::object();
        associations.add(QStringLiteral("lineItems"), json::Value::object());
        json::Value body = json::Value::object();
        body.add(QStringLiteral("filter"), arrayOf(std::move(filter)));
        body.add(QStringLiteral("associations"), std::move(associations));
        log_.writelogentry(body.compact());
        log_.writelogentry(QStringLiteral("Hole Order ") + orderId);

        // The id is checked after the body is logged but before it goes into the request and the
        // copy's file name. An unsafe id raises and comes back as Failed.
        const QString& key = checkedKey(orderId);
        const QString answer = QString::fromUtf8(send(http::Method::Post, kSearch, body.compact().toUtf8(), true).body);
        webapi::AnswerCopies(ctx_.Programmpfad, webapi::kShopware6)
            .writeList(QStringLiteral("so_") + key + QStringLiteral(".json"), answer);
        // Exceptions from parsing or writing are caught below and come back as Failed, so one bad
        // order does not stop the page.
        return writeOrder(key, parsedObject(answer, "Order"), orderDate);
    } catch (const db::RollbackFailed&) {
        throw;
    } catch (const std::exception& e) {
        webapi::logFailure(log_, e);
        return Outcome::Failed;
    }
}

Shopware6Import::Outcome Shopware6Import::writeOrder(const QString& orderId, const json::Value& answer, QDate* orderDate)
{
    const json::Value* data = answer.find(QStringLiteral("data"));
    // Only an empty data array means Gone; a missing data member falls to firstOf and raises.
    if (data && data->isArray() && data->items().empty()) {
        // Deleted in the shop after the search named it: nothing left to read again.
        log_.writelogentry(orderId + QStringLiteral(" - not found"));
        return Outcome::Gone;
    }
    const json::Value& first = firstOf(answer, QStringLiteral("data"));
    OrderParts p;
    p.id = webapi::readText(first, QStringLiteral("id"));
    log_.writelogentry(p.id);
    p.order = objectOf(first.find(QStringLiteral("attributes")), QStringLiteral("attributes"));
    log_.writelogentry(webapi::readText(p.order, QStringLiteral("orderNumber")));
    // The detail paths use the checked orderId, not the id read back from the answer.
    const QString base = QStringLiteral("order/") + orderId;
    // Each detail request runs one after another. A failure in any of them raises in parsedObject,
    // before any row is written.
    p.billing = detail("billing-address", base + QStringLiteral("/billing-address"));
    p.billingCountry = detail("billingcountry", QStringLiteral("country/")
                                                    + linkedKey(p.billing, QStringLiteral("countryId")));
    p.delivery = detail("addresses", base + QStringLiteral("/addresses"));
    p.deliveryCountry = detail("country", QStringLiteral("country/")
                                              + linkedKey(p.delivery, QStringLiteral("countryId")));
    p.currency = detail("currency", QStringLiteral("currency/")
                                        + linkedKey(p.order, QStringLiteral("currencyId")));
    p.customer = detail("/orderCustomer", base + QStringLiteral("/orderCustomer"));

    const QString orderDateTime = webapi::readText(p.order, QStringLiteral("orderDateTime"));
    const QDateTime utc = utcOf(orderDateTime);
    const OrderPosition header = headerRow(p, utc);
    const json::Value* included = answer.find(QStringLiteral("included"));
    std::vector<std::pair<QString, const json::Value*>> items;
    // Only included elements of type order_line_item become positions; others are ignored.
    if (included && included->isArray()) {
        for (const json::Value& element : included->items()) {
            if (webapi::readText(element, QStringLiteral("type")) != QLatin1String("order_line_item"))
                continue;
            const QString positionId = webapi::readText(element, QStringLiteral("id"));
            // The position id is the duplicate key: a position without one cannot be kept apart.
            if (positionId.isEmpty())
                throw webapi::MissingKey(QStringLiteral("included.id"));
            items.emplace_back(positionId, &objectOf(element.find(QStringLiteral("attributes")),
                                                     QStringLiteral("attributes")));
        }
    }
    // An order must have at least one position.
    if (items.empty())
        throw std::runtime_error(("Order ohne Positionen: " + orderId).toStdString());
    QStringList positionIds;
    for (const auto& item : items)
        positionIds.append(item.first);
    // seen starts with the positions already in the rows and grows with each one taken, so
    // duplicates within the same answer are dropped too.
    QSet<QString> seen = orders_.knownShopItems(positionIds);
    std::vector<OrderPosition> rows;
    for (const auto& [positionId, item] : items) {
        log_.writelogentry(positionId);
        log_.writelogentry(webapi::readText(p.order, QStringLiteral("orderNumber")));
        log_.writelogentry(orderDateTime);
        if (seen.contains(positionId))
            continue;
        seen.insert(positionId);
        rows.push_back(positionRow(header, positionId, *item));
    }
    // All new positions of the order go to the rows in one call. When every position was known,
    // nothing is written, but the order still counts as Written and sets its date.
    if (!rows.empty())
        orders_.writeOrder(rows);
    if (orderDate)
        *orderDate = utc.date();
    return Outcome::Written;
}

json::Value Shopware6Import::detail(const char* myType, const QString& path)
{
    // Shopware6HoleDetails logs a failure and returns empty text; parsedObject then raises with
    // myType as the name.
    return parsedObject(Shopware6HoleDetails(lit(myType), path), myType);
}

QString Shopware6Import::Shopware6HoleDetails(const QString& myType, const QString& path)
{
    try {
        Shopware6TokenHolen();
        const http::Response answer = send(http::Method::Get, path, {}, true);
        log_.writelogentry(QStringLiteral("ResponseCode: ") + QString::number(answer.status));
        const QString text = QString::fromUtf8(answer.body);
        // "/orderCustomer" brings its own separator: the copy is orderCustomer.json.
        webapi::AnswerCopies(ctx_.Programmpfad, webapi::kShopware6)
            .writeList(QString(myType).remove(QLatin1Char('/')) + QStringLiteral(".json"), text);
        const std::optional<json::Value> doc = json::parse(text);
        const json::Value* data = doc && doc->isObject() ? doc->find(QStringLiteral("data")) : nullptr;
        // An answer without data gives empty text, which detail() then rejects.
        if (!data)
            return {};
        // data may be a single object or an array; for an array, the first element is used, and an
        // empty array raises and is logged below.
        const json::Value& object = data->isArray() ? firstOf(*doc, QStringLiteral("data")) : *data;
        return objectOf(object.find(QStringLiteral("attributes")), QStringLiteral("attributes")).compact();
    } catch (const db::RollbackFailed&) {
        throw;
    } catch (const std::exception& e) {
        webapi::logFailure(log_, e);
        return {};
    }
}
