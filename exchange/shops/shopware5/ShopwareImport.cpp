/*
 * Imports a Shopware 5 shop's orders into the ERP's order rows, then writes status changes and
 * parcel numbers back to the shop. importShopwareApi runs a fixed sequence inside one HTTP
 * session: the list of order ids from the resume number on, each order with its new positions, the
 * new resume number, then the due rows opened into querySI and walked by the status refresh, two
 * status passes and the tracking pass, and last the optional invoice and article steps. The passes
 * share querySI's cursor and the refusedUpdates_ counter. refreshStatus has to come first among
 * them, because it opens the rows the others walk. Every request is built by Auth from the current
 * shop's URL and credentials.
 */
#include "exchange/shops/shopware5/ShopwareImport.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "platform/text/Cp1252.h"
#include "platform/text/Json.h"
#include "platform/text/Text.h"

#include <QSet>
#include <optional>
#include <stdexcept>

namespace {

// The resume number is appended as the filter value; with ">=", the order that number names is
// listed again. Its positions are then skipped as already known.
const QString kOrderList = QStringLiteral("orders?filter[0][property]=id&filter[0][expression]=>=&filter[0][value]=");
const QString kOrders = QStringLiteral("orders/");
const QString kCrLf = QStringLiteral("\r\n");

QString lit(const char* s)
{
    return QString::fromUtf8(s);
}

// Compares only the first character. For "5|Zur Lieferung bereit", "0158" matches and "01" does
// not; an empty status never matches.
bool startsWithAny(const QString& status, const char* firstChars)
{
    return !status.isEmpty() && QByteArray(firstChars).contains(status.at(0).toLatin1());
}

QString readText(const json::Value& object, const char* key)
{
    return webapi::readText(object, lit(key));
}

// A member that is an object; a missing or null one counts as absent.
const json::Value* objectMember(const json::Value& object, const char* key)
{
    const json::Value* v = object.find(lit(key));
    return v && v->isObject() ? v : nullptr;
}

QString lenient(const json::Value& object, const char* key)
{
    return webapi::readLenient(object, lit(key));
}

// "<id>|<text>" of a member object such as orderStatus.
std::optional<QString> idAndText(const json::Value& order, const char* member, const char* textKey)
{
    const json::Value* m = objectMember(order, member);
    // A missing or non-object member leaves the caller's column unset, not empty.
    if (!m)
        return std::nullopt;
    return lenient(*m, "id") + QLatin1Char('|') + lenient(*m, textKey);
}

// The date is converted to local time. A text that does not parse raises, and the exception leaves
// importShopwareApiOrder, so orderPass counts that order as not passed.
QDateTime fromIso8601(const QString& text)
{
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        throw std::runtime_error(("Ungültiges Datum: " + text).toStdString());
    return t.toLocalTime();
}

// What a marketplace connector wrote into the internal comment.
struct Marketplace {
    QString amazonOrderId;
    QString ebayUser;
    QString ebayExtendedOrderId;
    QString transactionId;
};

// The transaction id passed in is kept unless the comment names one of the two magnalister
// markers. Each line is split at colons, and the value is the part between the first and the
// second colon. For example, "eBay User Name: anna" on an eBay comment gives the key "eBay User
// Name" and " anna" before text::trimControls. On Amazon, the marketplace order number also
// replaces the transaction id.
Marketplace marketplaceOf(const QString& comment, const QString& transactionId)
{
    Marketplace m{{}, {}, {}, transactionId};
    const bool amazon = comment.contains(QStringLiteral("magnalister-Verarbeitung (Amazon)"));
    const bool ebay = comment.contains(QStringLiteral("magnalister-Verarbeitung (eBay)"));
    if (comment.isEmpty() || (!amazon && !ebay))
        return m;
    for (const QString& line : comment.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(':'));
        const QString& key = parts.at(0);
        const QString value = parts.size() > 1 ? text::trimControls(parts.at(1)) : QString();
        if (amazon && key == QLatin1String("Marketplace Bestellnummer"))
            m.amazonOrderId = m.transactionId = value;
        if (ebay && key == QLatin1String("eBay User Name"))
            m.ebayUser = value;
        if (ebay && key == QLatin1String("Marketplace Bestellnummer"))
            m.transactionId = value;
        if (ebay && key == QLatin1String("ExtendedOrderID"))
            m.ebayExtendedOrderId = value;
    }
    return m;
}

// Address fields of billing or shipping: column -> key.
struct FieldRule {
    const char* column;
    const char* key;
};

// Billing also brings the customer id and the phone; shipping carries neither.
const FieldRule kBilling[] = {
    {"ShopCustomerID", "customerId"}, {"ShopNachname", "lastName"},  {"ShopVorname", "firstName"},
    {"ShopFirma", "company"},         {"ShopPostleitzahl", "zipCode"}, {"ShopOrt", "city"},
    {"ShopStrasse", "street"},        {"ShopTelefon", "phone"},
};
const FieldRule kShipping[] = {
    {"ShopLieferNachname", "lastName"}, {"ShopLieferVorname", "firstName"}, {"ShopLieferFirma", "company"},
    {"ShopLieferPLZ", "zipCode"},       {"ShopLieferOrt", "city"},          {"ShopLieferStrasse", "street"},
};

template <std::size_t N>
void readAddress(OrderPosition& row, const json::Value& order, const char* member, const FieldRule (&rules)[N],
                 const char* countryColumn)
{
    // Without the member object, none of its columns are inserted. When the object is there but
    // has no country, the country column gets an empty text.
    const json::Value* address = objectMember(order, member);
    if (!address)
        return;
    for (const FieldRule& r : rules)
        row.insert(lit(r.column), lenient(*address, r.key));
    const json::Value* country = objectMember(*address, "country");
    row.insert(lit(countryColumn), country ? lenient(*country, "iso") : QString());
}

// The values of one position; the header values of its order come first.
OrderPosition positionRow(const OrderPosition& header, const json::Value& detail)
{
    // The header's columns are copied first, so a position key of the same name overwrites them.
    // ShopItemID is the key that knownShopItems checks.
    OrderPosition row = header;
    row.insert(QStringLiteral("ShopItemID"), readText(detail, "id"));
    row.insert(QStringLiteral("ShopOrderNummer"), readText(detail, "number"));
    row.insert(QStringLiteral("OrderID"), readText(detail, "orderId"));
    row.insert(QStringLiteral("ShopArtikelnummer"), readText(detail, "articleNumber"));
    row.insert(QStringLiteral("ShopArtikelbeschreibung"), readText(detail, "articleName"));
    row.insert(QStringLiteral("ShopAnzahl"), webapi::readAmount(detail, QStringLiteral("quantity")));
    row.insert(QStringLiteral("ShopEinzelpreis"), webapi::readAmount(detail, QStringLiteral("price")));
    row.insert(QStringLiteral("ShopMWSTSatz"), webapi::readAmount(detail, QStringLiteral("taxRate")));
    return row;
}

// Tracking code: the first of the parcel numbers, trimmed, without commas.
QString trackingCode(const QString& paketnummer)
{
    // Only the text before the first CRLF is kept: "123\r\n456" is cut to "123\r" before
    // text::trimControls. After that, commas go, so "12,34" becomes "1234".
    QString code = paketnummer;
    const qsizetype crlf = code.indexOf(kCrLf);
    if (crlf >= 0)
        code.truncate(crlf + 1);
    code = text::trimControls(code);
    code.remove(QLatin1Char(','));
    return code;
}

// The rows the status refresh and the write-back can touch: a shop status beginning with 0,
// 1, 5 or 8 and a recent date, an ERP order to report or a parcel number to send. Each pass
// still checks its rows itself; this only keeps the shop's finished history in the database.
const QString kDueRows = QStringLiteral(
    "(ShopOrderStatus >= ? AND ShopOrderStatus < ? OR ShopOrderStatus >= ? AND ShopOrderStatus < ? "
    "OR ShopOrderStatus >= ? AND ShopOrderStatus < ?) AND (ShopDatum >= ? "
    "OR ReferenzAuftrag IS NOT NULL AND ShopOrderStatus < ? OR ShipmentSended IS NULL AND Paketnummer IS NOT NULL)");

// ShopOrderStatus holds "<id>|<text>", so the pairs of text bounds select a first character of 0
// or 1 ("0" to "2"), 5, or 8. For example, "1|in Bearbeitung" lies between "0" and "2". The values
// follow the order of the placeholders in kDueRows.
QVariantList dueRowsParams(const QDateTime& now)
{
    // A day before the refresh's limit, whatever the form the dates are kept in.
    const QDateTime recent(now.date().addDays(-366), QTime(0, 0));
    // The last "2" limits the rows with an ERP order to statuses beginning with 0 or 1, the ones
    // the two status passes look at.
    return {lit("0"), lit("2"), lit("5"), lit("6"), lit("8"), lit("9"), recent, lit("2")};
}

// Produces {"orderStatusId":"<status>"}, with the id sent as a string.
json::Value statusBody(const char* status)
{
    json::Value body = json::Value::object();
    body.add(QStringLiteral("orderStatusId"), json::Value::string(lit(status)));
    return body;
}

} // namespace

// Reads the current record of queryShops. The path is appended to ShopScriptPfad with no
// separator, so the setting must end where "orders/17" can follow. The credentials are offered
// when the server asks for them.
http::Request Auth(const DataSet& queryShops, http::Method method, const QString& path)
{
    http::Request r;
    r.method = method;
    r.url = queryShops.text(QStringLiteral("ShopScriptPfad")) + path;
    r.user = queryShops.text(QStringLiteral("ApiUserName"));
    r.password = queryShops.text(QStringLiteral("ApiPassword"));
    r.auth = http::Auth::OnChallenge;
    return r;
}

ShopwareImport::ShopwareImport(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders,
                               std::function<void(Seite)> activatePage, http::Options options)
    : ctx_(ctx), log_(log), shops_(shops), orders_(orders), activatePage_(std::move(activatePage)),
      options_(std::move(options))
{
}

// For example, "Shopware/<shop name>", used in every begin and end log line.
QString ShopwareImport::shopLabel() const
{
    return shops_.currentKind() + QLatin1Char('/') + shops_.currentShop();
}

QString ShopwareImport::get(const QString& path)
{
    // session_ is only set inside the SessionScope that importShopwareApi opens, so this is usable
    // only during a run. The answer body is read as UTF-8.
    return QString::fromUtf8(session_->send(Auth(shops_.queryShops, http::Method::Get, path)).body);
}

http::Request shopware5Put(const DataSet& queryShops, const QString& path, const json::Value& body)
{
    http::Request r = Auth(queryShops, http::Method::Put, path);
    // The request goes out as CP1252 with a trailing CRLF, while answers are read as UTF-8.
    r.body = cp1252::encode(body.compact() + kCrLf);
    return r;
}

QString ShopwareImport::put(const QString& path, const json::Value& body)
{
    return QString::fromUtf8(session_->send(shopware5Put(shops_.queryShops, path, body)).body);
}

void ShopwareImport::importShopwareApi()
{
    // One session serves every request of the run, including those of the optional invoice and
    // article steps.
    const http::SessionScope step(session_, options_);
    log_.writelogentry(QStringLiteral("Starte Import ") + shopLabel());
    // Drops the last run's copy of the list before a new one is written.
    webapi::AnswerCopies(ctx_.Programmpfad, webapi::kShopware5).removeList(QStringLiteral("orders.json"));
    orders_.openForShop();
    refusedUpdates_ = 0;

    // When the list is empty or its first order fails, 0 is passed on as the resume number.
    shops_.storeResumeNumber(orderPass(fetchOrderList()));
    log_.writelogentry(QStringLiteral("Abgeschlossen Import ") + shopLabel());

    // Opens the due rows into querySI and refreshes their shop status, so the passes below judge
    // each row by the shop's current status.
    refreshStatus();
    // An ERP order exists and the shop status still begins with 0.
    statusPass("1", "in Bearbeitung", [this] {
        const DataSet& si = orders_.querySI;
        return !si.text(QStringLiteral("ReferenzAuftrag")).isEmpty()
            && startsWithAny(si.text(QStringLiteral("ShopOrderStatus")), "0");
    });
    // Needs both the ERP order and its delivery note, and a status beginning with 0 or 1, so a row
    // can get status 1 and then 5 in the same run.
    statusPass("5", "Zur Lieferung bereit", [this] {
        const DataSet& si = orders_.querySI;
        return !si.text(QStringLiteral("ReferenzAuftrag")).isEmpty()
            && !si.text(QStringLiteral("ReferenzLieferschein")).isEmpty()
            && startsWithAny(si.text(QStringLiteral("ShopOrderStatus")), "01");
    });
    trackingPass();
    optionalSteps();
    activatePage_(Seite::Verarbeitung);
    // An unattended run shows in one line that customers were not told.
    if (refusedUpdates_ > 0)
        ApplicationEvents1Exception(log_, QStringLiteral("ShopwareImport"),
                                    QStringLiteral("Vom Shop abgelehnte Status- und Paketnummernmeldungen: %1 (%2)")
                                        .arg(refusedUpdates_)
                                        .arg(shopLabel()));
}

QStringList ShopwareImport::fetchOrderList()
{
    // Not caught: a failing list request ends the import with the resume number unchanged.
    const QString answer = get(kOrderList + shops_.queryShops.text(QStringLiteral("ShopAbOrderNummer")));
    // An answer that is not JSON, or has no "data" array, yields no ids. It is still saved to the
    // copies below.
    QStringList ids;
    const std::optional<json::Value> doc = json::parse(answer);
    const json::Value* data = doc && doc->isObject() ? doc->find(QStringLiteral("data")) : nullptr;
    if (data && data->isArray()) {
        for (const json::Value& order : data->items())
            ids.append(webapi::readPlain(order, QStringLiteral("id")));
    }
    // The raw answer and the ids, one per CRLF line, are written after parsing, whatever the
    // answer held.
    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kShopware5);
    copies.writeList(QStringLiteral("orders.json"), answer);
    copies.writeList(QStringLiteral("orderlist.txt"), ids.join(kCrLf));
    return ids;
}

// The resume number stops before the first order that did not go through, so that order is
// read again by the next import; orders after it are imported all the same. An order the shop
// no longer has (404) does not stop it. A rollback that failed ends the import.
qint64 ShopwareImport::orderPass(const QStringList& ids)
{
    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kShopware5);
    // For example, ids 10, 11 and 12, with 11 failing on a 500, return 10; if 11 answers 404
    // instead, 12 is returned.
    qint64 last = 0;
    bool advancing = true;
    for (const QString& id : ids) {
        // Empty ids are skipped without touching the advancing flag.
        if (id.isEmpty())
            continue;
        log_.writelogentry(QStringLiteral("hole order-nr ") + id);
        bool passed = false;
        try {
            const QString& checked = webapi::checkedId(id);
            const QString answer = get(kOrders + checked);
            // The answer is kept on disk before the import, so an order that fails there can still
            // be read back.
            copies.writeForId(QStringLiteral("order"), checked, QStringLiteral(".json"), answer);
            importShopwareApiOrder(answer);
            passed = true;
        } catch (const http::HttpError& e) {
            // Deleted in the shop after the list named it: nothing left to read again.
            passed = e.code() == 404;
            log_.writelogentry(id + QStringLiteral(" - not found"));
        } catch (const db::RollbackFailed&) {
            throw;
        } catch (const std::exception&) {
            // Any other failure counts as not passed, which stops the resume number from advancing
            // here.
            log_.writelogentry(id + QStringLiteral(" - not found"));
        }
        advancing = advancing && passed;
        if (advancing)
            last = id.toLongLong();
    }
    return last;
}

void ShopwareImport::importShopwareApiOrder(const QString& answer)
{
    const std::optional<json::Value> doc = json::parse(answer);
    const json::Value* order = doc && doc->isObject() ? doc->find(QStringLiteral("data")) : nullptr;
    if (!order || !order->isObject())
        throw std::runtime_error("Antwort enthält keine Bestellung");
    // Orders of another shop id, or every order when Shop_ID is empty, return without rows.
    // orderPass still counts them as passed.
    const QString shopId = webapi::readPlain(*order, QStringLiteral("shopId"));
    const OrderKeys keys{readText(*order, "partnerId").left(25), readText(*order, "transactionId"),
                         readText(*order, "internalComment")};
    const QString shopIdSetting = shops_.queryShops.text(QStringLiteral("Shop_ID"));
    if (shopIdSetting.isEmpty() || shopId != shopIdSetting)
        return;

    const json::Value* details = order->find(QStringLiteral("details"));
    if (!details)
        throw webapi::MissingKey(QStringLiteral("details"));
    if (!details->isArray())
        throw json::TypeError();
    // All position ids are collected first, so knownShopItems is asked once per order.
    QStringList items;
    for (const json::Value& detail : details->items()) {
        const QString item = readText(detail, "id");
        // The position id is the duplicate key: a position without one cannot be kept apart.
        if (item.isEmpty())
            throw webapi::MissingKey(QStringLiteral("details.id"));
        items.append(item);
    }
    std::vector<OrderPosition> rows;
    // Ids added here also catch a position repeated within the same answer: with details 5, 5, the
    // second is skipped.
    QSet<QString> seen = orders_.knownShopItems(items);
    // The header is built only when a new position exists, so a bad date in an order that is
    // already imported raises nothing.
    std::optional<OrderPosition> header;
    qsizetype position = 0;
    for (const json::Value& detail : details->items()) {
        const QString& item = items.at(position++);
        if (seen.contains(item))
            continue;
        seen.insert(item);
        if (!header)
            header = orderHeader(*order, keys);
        rows.push_back(positionRow(*header, detail));
    }
    // Nothing is written when every position was already known.
    if (!rows.empty())
        orders_.writeOrder(rows);
}

OrderPosition ShopwareImport::orderHeader(const json::Value& order, const OrderKeys& keys) const
{
    // The partner id was cut to 25 characters when the keys were read.
    const Marketplace market = marketplaceOf(keys.internalComment, keys.transactionId);
    const QString orderTime = readText(order, "orderTime");
    OrderPosition row{
        {QStringLiteral("ShopPartnerID"), keys.partnerId},
        {QStringLiteral("TransaktionscodeZahlung"), market.transactionId},
        {QStringLiteral("ShopDatum"), webapi::orderDate(orderTime)},
        {QStringLiteral("ShopUhrzeit"), webapi::orderTimeOfDay(orderTime)},
        {QStringLiteral("ShopWaehrung"), readText(order, "currency")},
        {QStringLiteral("ShopAuftragsSumme"), webapi::readAmount(order, QStringLiteral("invoiceAmount"))},
        {QStringLiteral("ShopGesamtVersandkosten"), webapi::readAmount(order, QStringLiteral("invoiceShipping"))},
        {QStringLiteral("AmazonOrderID"), market.amazonOrderId},
        {QStringLiteral("EbayNutzername"), market.ebayUser},
        {QStringLiteral("EbayExtendedOrderID"), market.ebayExtendedOrderId},
    };
    readAddress(row, order, "billing", kBilling, "ShopLaenderkuerzel");
    readAddress(row, order, "shipping", kShipping, "ShopLieferLaenderkuerzel");
    if (const auto status = idAndText(order, "orderStatus", "description"))
        row.insert(QStringLiteral("ShopOrderStatus"), *status);
    if (const auto payment = idAndText(order, "payment", "description")) {
        row.insert(QStringLiteral("ShopZahlungArt"), *payment);
        // The terms are looked up by the "<id>|<description>" text; when none is found,
        // OrderVelmoZB stays unset.
        const QVariant terms = shops_.paymentTerms(*payment);
        if (terms.isValid())
            row.insert(QStringLiteral("OrderVelmoZB"), terms);
    }
    if (const auto paid = idAndText(order, "paymentStatus", "description"))
        row.insert(QStringLiteral("ShopZahlungStatus"), *paid);
    if (const json::Value* customer = objectMember(order, "customer"))
        row.insert(QStringLiteral("ShopEmail"), lenient(*customer, "email").remove(QStringLiteral("blacklisted-")));
    if (const json::Value* dispatch = objectMember(order, "dispatch"))
        row.insert(QStringLiteral("ShopVersandart"), lenient(*dispatch, "name"));
    if (const json::Value* attribute = objectMember(order, "attribute")) {
        // An empty or missing date leaves the column unset; a date that does not parse raises.
        const QString shipdate = lenient(*attribute, "amazonlatestshipdate");
        if (!shipdate.isEmpty())
            row.insert(QStringLiteral("AmazonLatestShipdate"), fromIso8601(shipdate));
    }
    return row;
}

void ShopwareImport::aktualisiereOrderStatusShopwareApi(const QString& answer)
{
    // A non-JSON answer, or one without a status object, changes nothing.
    const std::optional<json::Value> doc = json::parse(answer);
    const json::Value* order = doc && doc->isObject() ? doc->find(QStringLiteral("data")) : nullptr;
    if (!order || !order->isObject())
        return;
    const QString partnerId = readText(*order, "partnerId").left(25);
    // The status text here comes from "name", while the import takes "description".
    const auto status = idAndText(*order, "orderStatus", "name");
    if (!status)
        return;
    DataSet& si = orders_.querySI;
    // Writes to querySI's current record, the one refreshStatus moved to.
    si.edit();
    si.setValue(QStringLiteral("ShopOrderStatus"), *status);
    si.setValue(QStringLiteral("ShopPartnerID"), partnerId);
    si.post();
    log_.writelogentry(QStringLiteral("Orderstatus: ") + si.text(QStringLiteral("ShopOrderStatus")));
}

bool ShopwareImport::isRecent() const
{
    // The limit is midnight 365 days ago. A date exactly at the limit, or a null or invalid date,
    // is not recent.
    const QDateTime limit(ctx_.now().date().addDays(-365), QTime(0, 0));
    const QDateTime datum = db::toDateTime(orders_.querySI.value(QStringLiteral("ShopDatum")));
    return datum.isValid() && datum > limit;
}

void ShopwareImport::refreshStatus()
{
    log_.writelogentry(QStringLiteral("Aktualisierung OrderStatus beginnt ") + shopLabel());
    // The rows the order pass appended are among them, in their place.
    orders_.openShopRows(kDueRows, dueRowsParams(ctx_.now()), QStringLiteral("ShopItemID"));
    DataSet& si = orders_.querySI;
    for (int r = 0; r < si.recordCount(); ++r) {
        si.moveTo(r);
        // The rows are positions, so an order with three due positions is fetched three times.
        if (!startsWithAny(si.text(QStringLiteral("ShopOrderStatus")), "0158") || !isRecent())
            continue;
        const QString orderId = si.text(QStringLiteral("OrderID"));
        log_.writelogentry(QStringLiteral("Order holen ") + orderId);
        try {
            const QString answer = get(kOrders + webapi::checkedId(orderId));
            if (!answer.isEmpty())
                aktualisiereOrderStatusShopwareApi(answer);
        } catch (const std::exception&) {
            // Discards an edit left open when the update failed between edit and post.
            si.cancel();
            log_.writelogentry(orderId + QStringLiteral(" - not found"));
        }
    }
    log_.writelogentry(QStringLiteral("Aktualisierung OrderStatus abgeschlossen ") + shopLabel());
}

// One PUT per row that is due. A refused PUT is logged and the next row still gets its own.
void ShopwareImport::statusPass(const char* status, const char* title, const std::function<bool()>& due)
{
    // Walks every row querySI holds; due() reads the current record after each moveTo.
    log_.writelogentry(QStringLiteral("Übermittlung Status ") + lit(title) + QStringLiteral(" setzen beginnt ")
                       + shopLabel());
    DataSet& si = orders_.querySI;
    for (int r = 0; r < si.recordCount(); ++r) {
        si.moveTo(r);
        if (!due())
            continue;
        const QString orderId = si.text(QStringLiteral("OrderID"));
        const json::Value body = statusBody(status);
        log_.writelogentry(QStringLiteral("Sende OrderStatus ") + lit(status) + QLatin1Char(' ') + body.compact());
        try {
            // Only a raised error counts as refused here; the answer's text is only logged.
            log_.writelogentry(QStringLiteral("Antwort der API ") + put(kOrders + webapi::checkedId(orderId), body));
        } catch (const std::exception& e) {
            ++refusedUpdates_;
            log_.writelogentry(orderId + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
        }
    }
    log_.writelogentry(QStringLiteral("Übermittlung Status ") + lit(title) + QStringLiteral(" abgeschlossen ")
                       + shopLabel());
}

void ShopwareImport::trackingPass()
{
    log_.writelogentry(QStringLiteral("Übermittlung Paketnummern beginnt ") + shopLabel());
    DataSet& si = orders_.querySI;
    for (int r = 0; r < si.recordCount(); ++r) {
        si.moveTo(r);
        // Skips rows already sent, rows without a parcel number, and statuses not beginning with
        // 0, 1, 5 or 8.
        if (!si.text(QStringLiteral("ShipmentSended")).isEmpty() || si.text(QStringLiteral("Paketnummer")).isEmpty()
            || !startsWithAny(si.text(QStringLiteral("ShopOrderStatus")), "0158"))
            continue;
        const QString orderId = si.text(QStringLiteral("OrderID"));
        json::Value body = json::Value::object();
        body.add(QStringLiteral("trackingCode"), json::Value::string(trackingCode(si.text(QStringLiteral("Paketnummer")))));
        // The status id goes in the same body as the code, so one PUT carries both.
        body.add(QStringLiteral("orderStatusId"), json::Value::string(QStringLiteral("7")));
        log_.writelogentry(QStringLiteral("Sende Paketnummer ") + body.compact());
        try {
            const QString answer = put(kOrders + webapi::checkedId(orderId), body);
            log_.writelogentry(QStringLiteral("Antwort der API ") + answer);
            // Only the shop's success text marks the row. Once ShipmentSended is set, the row
            // leaves the parcel condition of kDueRows in later runs.
            if (answer.contains(QStringLiteral("success\":true"))) {
                si.setValue(QStringLiteral("ShipmentSended"), ctx_.now());
                si.post();
            } else {
                ++refusedUpdates_;
            }
        } catch (const std::exception& e) {
            ++refusedUpdates_;
            // Drops the current record's pending change after a failed request.
            si.cancel();
            log_.writelogentry(orderId + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
        }
    }
    log_.writelogentry(QStringLiteral("Übermittlung Paketnummern abgeschlossen ") + shopLabel());
}

// Invoice upload and article synchronisation, when the shop asks for them.
void ShopwareImport::optionalSteps()
{
    const DataSet& shop = shops_.queryShops;
    // An unset callback skips its step. The invoices need the flag set to 1 and a type id above 0.
    if (RechnungSendenShopware5 && shop.value(QStringLiteral("RechnungenHochladen")).toInt() == 1
        && shop.value(QStringLiteral("RechnungTypeID")).toInt() > 0) {
        log_.writelogentry(QStringLiteral("Übermittlung Rechnungen beginnt ") + shopLabel());
        RechnungSendenShopware5();
        log_.writelogentry(QStringLiteral("Übermittlung Rechnungen abgeschlossen ") + shopLabel());
    }
    if (btnArtikelimportierenClick && shop.value(QStringLiteral("ArtikelAPIAusfuehren")).toInt() == 1) {
        log_.writelogentry(QStringLiteral("Starte Artikelimport"));
        // The page is switched before the article sync starts.
        activatePage_(Seite::AusShopImportiert);
        btnArtikelimportierenClick();
        log_.writelogentry(QStringLiteral("Beende Artikelimport"));
    }
}
