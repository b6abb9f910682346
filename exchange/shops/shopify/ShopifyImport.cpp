/*
 * Imports the current shop's orders changed since the stored watermark, turns each order into one
 * row per line item, and writes those rows over the order's earlier rows. When the shop asks for
 * it, the product mirror runs afterwards. importshopifyapi ties a session to the step and walks
 * the pages through Api::readPages. ordersPage parses each page and hands every order to
 * writeShopifyOrder, which records in a Reading the newest change written and the earliest change
 * that failed. Only after the walk ends does moveWatermark decide whether Shop_UpdatedAfter moves.
 * The helpers in the anonymous namespace build the header values shared by an order's rows.
 */
#include "exchange/shops/shopify/ShopifyImport.h"

#include "core/AppContext.h"
#include "core/GF.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/shops/shopify/ShopifyApi.h"
#include "exchange/shops/shopify/ShopifyMirror.h"
#include "platform/Files.h"
#include "platform/db/Database.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/Json.h"
#include "platform/text/Text.h"

#include <stdexcept>

namespace {

QString lit(const char* s)
{
    return QString::fromUtf8(s);
}

// A JSON null reads as empty text: never "null" in a row.
QString plainText(const json::Value& object, const char* key)
{
    return webapi::readText(object, lit(key));
}

double amount(const json::Value& object, const char* key)
{
    return webapi::readAmount(object, lit(key));
}

// An amount that counts as 0 when the order does not carry it.
double amountOrZero(const json::Value& object, const char* key)
{
    return object.find(lit(key)) ? amount(object, key) : 0.0;
}

// Returns the member only when it exists and the given type test (a pointer to a json::Value
// member such as isArray) holds; otherwise null, so a member of the wrong type reads like a
// missing one.
const json::Value* member(const json::Value& object, const char* key, bool (json::Value::*is)() const)
{
    const json::Value* v = object.find(lit(key));
    return v && (v->*is)() ? v : nullptr;
}

// A missing or non-array member yields a shared static empty vector, so callers can loop without a
// check and the returned reference never dangles.
const std::vector<json::Value>& elements(const json::Value& object, const char* key)
{
    static const std::vector<json::Value> none;
    const json::Value* a = member(object, key, &json::Value::isArray);
    return a ? a->items() : none;
}

// An ISO 8601 time with offset in local time.
QDateTime localTime(const QString& iso)
{
    // An empty or unparseable string raises, which fails the whole order in writeShopifyOrder.
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid())
        throw std::runtime_error(("Ungültiges Datum: " + iso).toStdString());
    // The local conversion makes the date and time columns and the watermark comparisons use the
    // machine's zone.
    return t.toLocalTime();
}

// Maps one ERP column to the key read from a Shopify address object.
struct FieldRule {
    const char* column;
    const char* key;
};

// The shipping phone goes to ShopTelefonAlternativ, while the billing phone fills ShopTelefon.
const FieldRule kShipping[] = {{"ShopLieferNachname", "last_name"}, {"ShopLieferVorname", "first_name"},
                               {"ShopLieferOrt", "city"},           {"ShopLieferPLZ", "zip"},
                               {"ShopLieferLaenderkuerzel", "country_code"}, {"ShopLieferFirma", "company"},
                               {"ShopLieferStrasse", "address1"},   {"ShopLieferAdresszeile2", "address2"},
                               {"ShopTelefonAlternativ", "phone"}};
const FieldRule kBilling[] = {{"ShopNachname", "last_name"},      {"ShopVorname", "first_name"},
                              {"ShopOrt", "city"},                {"ShopPostleitzahl", "zip"},
                              {"ShopLaenderkuerzel", "country_code"}, {"ShopFirma", "company"},
                              {"ShopStrasse", "address1"},        {"ShopAdresszeile2", "address2"},
                              {"ShopTelefon", "phone"}};

// A missing or non-object address leaves all of its columns unset rather than empty; a present key
// that is null reads as empty text.
template <std::size_t N>
void fillAddress(OrderPosition& row, const json::Value& order, const char* key, const FieldRule (&rules)[N])
{
    const json::Value* address = member(order, key, &json::Value::isObject);
    if (!address)
        return;
    for (const FieldRule& r : rules)
        row.insert(lit(r.column), plainText(*address, r.key));
}

// A set cancelled_at wins. Otherwise fulfillment_status is used, and financial_status when no
// fulfillment is recorded: for example, a null fulfillment_status with financial_status "paid"
// gives "paid".
QString orderStatus(const json::Value& order)
{
    if (!webapi::readText(order, QStringLiteral("cancelled_at")).isEmpty())
        return QStringLiteral("cancelled");
    const QString fulfillment = plainText(order, "fulfillment_status");
    return fulfillment.isEmpty() ? plainText(order, "financial_status") : fulfillment;
}

// Weight as the ERP's number format reads it; no weight leaves the column empty.
QVariant weight(const json::Value& order)
{
    // The weight is read as text and parsed with the German number format; text that does not
    // parse raises and fails the order.
    const QString w = plainText(order, "total_weight");
    if (w.isEmpty())
        return {};
    const std::optional<double> v = german::strToFloat(w);
    if (!v)
        throw std::runtime_error(("Ungültiges Gewicht: " + w).toStdString());
    return *v;
}

// Builds the header columns that every line-item row of one order starts from.
OrderPosition orderValues(const json::Value& order)
{
    const QDateTime created = localTime(plainText(order, "created_at"));
    // ShopDatum holds the local creation date at midnight and ShopUhrzeit the local time: 23:30 at
    // +02:00 on a machine running at UTC gives 21:30 and the same day at 00:00.
    OrderPosition row{
        {lit("ShopDatum"), QDateTime(created.date(), QTime(0, 0))},
        {lit("ShopUhrzeit"), created.time()},
        {lit("ShopUpdated"), localTime(plainText(order, "updated_at"))},
        {lit("ShopGesamtRabatt"), amountOrZero(order, "total_discounts")},
        {lit("ShopAuftragsSumme"), amountOrZero(order, "total_price")},
        {lit("ShopZahlungStatus"), plainText(order, "financial_status")},
        {lit("ShopOrderStatus"), orderStatus(order)},
        {lit("ShopOrderNummer"), plainText(order, "order_number")},
        {lit("OrderID"), plainText(order, "id")},
        {lit("ShopEmail"), plainText(order, "email")},
        {lit("ShopWaehrung"), plainText(order, "currency")},
        {lit("ShopGesamtGewicht"), weight(order)},
    };
    // ShopZahlungArt gets one insert per gateway name, always under the same column; a null name
    // goes in as empty text.
    if (const json::Value* gateways = member(order, "payment_gateway_names", &json::Value::isArray)) {
        for (const json::Value& name : gateways->items())
            row.insert(lit("ShopZahlungArt"), name.isNull() ? QString() : name.text());
    }
    // Shipping costs come from total_shipping_price_set.shop_money.amount, the amount in the
    // shop's currency; any missing level gives 0.
    const json::Value* shipping = member(order, "total_shipping_price_set", &json::Value::isObject);
    const json::Value* money = shipping ? member(*shipping, "shop_money", &json::Value::isObject) : nullptr;
    row.insert(lit("ShopGesamtVersandkosten"), money ? amount(*money, "amount") : 0.0);
    fillAddress(row, order, "shipping_address", kShipping);
    fillAddress(row, order, "billing_address", kBilling);
    // Like the gateways, each shipping line inserts its title under the one column ShopVersandart.
    for (const json::Value& line : elements(order, "shipping_lines"))
        row.insert(lit("ShopVersandart"), plainText(line, "title"));
    return row;
}

} // namespace

ShopifyImport::ShopifyImport(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders, db::Connection& erp,
                             http::Options options)
    : ctx_(ctx), log_(log), shops_(shops), orders_(orders), erp_(erp), options_(std::move(options))
{
}

// Kind and shop joined by a slash, used only for the start and end log lines.
QString ShopifyImport::shopLabel() const
{
    return shops_.currentKind() + QLatin1Char('/') + shops_.currentShop();
}

// Each row starts as a copy of the header, so a bad header value (a date or weight that cannot be
// read) raises before any row exists.
std::vector<OrderPosition> ShopifyImport::orderRows(const json::Value& order) const
{
    const OrderPosition header = orderValues(order);
    // The prefix and suffix come from the current shop's settings and wrap the sku before control
    // characters are trimmed.
    const QString prefix = shops_.queryShops.text(QStringLiteral("AN_ADD_PREFIX"));
    const QString suffix = shops_.queryShops.text(QStringLiteral("AN_ADD_SUFFIX"));
    std::vector<OrderPosition> rows;
    QSet<QString> seen;
    for (const json::Value& item : elements(order, "line_items")) {
        const QString itemId = plainText(item, "id");
        // Only the first line item with a given id makes a row; an item without an id makes none.
        // An order whose items all lack ids yields an empty vector.
        if (itemId.isEmpty() || seen.contains(itemId))
            continue;
        seen.insert(itemId);
        OrderPosition row = header;
        row.insert(lit("ShopItemID"), itemId);
        row.insert(lit("ShopAnzahl"), amount(item, "quantity"));
        row.insert(lit("ShopArtikelnummer"), text::trimControls(prefix + plainText(item, "sku") + suffix));
        row.insert(lit("ShopArtikelbeschreibung"), plainText(item, "name"));
        row.insert(lit("ShopOrderProductsID"), plainText(item, "product_id"));
        row.insert(lit("ShopOrderVariationID"), plainText(item, "variant_id"));
        row.insert(lit("ShopEinzelpreis"), amount(item, "price"));
        // Each tax line inserts its rate under ShopMWSTSatz; the rate arrives as a fraction and is
        // turned into a percent.
        for (const json::Value& tax : elements(item, "tax_lines"))
            // 0.19 gives 19, not 19.000000000000004.
            row.insert(lit("ShopMWSTSatz"), TGF::roundkfm(amount(tax, "rate") * 100, -6));
        rows.push_back(std::move(row));
    }
    return rows;
}

void ShopifyImport::importshopifyapi()
{
    // The scope ties session_ to this step for as long as the step runs; api, and the product
    // mirror started at the end, use that session.
    const http::SessionScope step(session_, options_);
    shopify::Api api(shops_, log_, session_);
    log_.writelogentry(QStringLiteral("Starte Import ") + shopLabel());
    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kShopify);
    files::ensureFolder(copies.folder());
    // Removes the answer copies of the last run before the new pages are written.
    copies.removeList(QStringLiteral("orders.json"));
    orders_.openForShop();

    const QVariant stored = shops_.queryShops.value(QStringLiteral("Shop_UpdatedAfter"));
    // With no stored watermark, the start is the fixed early date in the code, so the first import
    // lists orders of any age.
    const QDateTime since = stored.isNull() ? QDateTime(QDate(1899, 12, 30), QTime(0, 0)) : db::toDateTime(stored);
    Reading reading;
    // A failed request is not caught: the shop's import ends here and the watermark stays.
    api.readPages(api.address(QStringLiteral("/orders.json?status=any&updated_at_min=") + shopify::Api::timeParameter(since)),
                  [&](const QString& page) { return ordersPage(page, reading); });
    // This is reached only when readPages returns normally, including a walk ended by a page
    // without a list, which has already set complete to false.
    moveWatermark(reading);
    log_.writelogentry(QStringLiteral("Abgeschlossen Import ") + shopLabel());
    // The product mirror runs only when ArtikelAPIAusfuehren is 1 and the orders went through
    // without raising; it reuses the open session.
    if (shops_.queryShops.value(QStringLiteral("ArtikelAPIAusfuehren")).toInt() == 1)
        importartikelshopifyapi();
}

// One page of orders; false when the answer holds no order list (the walk ends there).
bool ShopifyImport::ordersPage(const QString& text, Reading& reading)
{
    // The page is copied before parsing, so an unreadable answer is kept as well.
    webapi::AnswerCopies(ctx_.Programmpfad, webapi::kShopify).writeList(QStringLiteral("orders.json"), text);
    const std::optional<json::Value> doc = json::parse(text);
    // A parse failure, an answer that is not an object, and a missing or non-array orders member
    // all count as no list.
    const json::Value* list = doc && doc->isObject() ? member(*doc, "orders", &json::Value::isArray) : nullptr;
    if (!list) {
        log_.writelogentry(QStringLiteral("Antwort enthält keine Bestellliste"));
        // Marks the reading incomplete, so moveWatermark leaves the watermark where it is.
        reading.complete = false;
        return false;
    }
    for (const json::Value& order : list->items())
        writeShopifyOrder(order, reading);
    return true;
}

void ShopifyImport::writeShopifyOrder(const json::Value& order, Reading& reading)
{
    // The id is read leniently before the try, so the error line can name the order even when its
    // rows cannot be built.
    const QString orderId = webapi::readLenient(order, QStringLiteral("id"));
    try {
        const std::vector<OrderPosition> rows = orderRows(order);
        // An order without usable items writes nothing, but its updated_at still counts towards
        // newestWritten.
        if (!rows.empty())
            orders_.writeOrderOver(rows);
        const QDateTime updated = localTime(plainText(order, "updated_at"));
        if (!reading.newestWritten.isValid() || updated > reading.newestWritten)
            reading.newestWritten = updated;
    } catch (const db::RollbackFailed&) {
        throw;
    } catch (const std::exception& e) {
        log_.writelogentry(QStringLiteral("Fehler bei Bestellung ") + orderId + QStringLiteral(": ")
                           + QString::fromUtf8(e.what()));
        // The watermark stays where the next import reads this order again.
        QDateTime updated;
        try {
            // When even updated_at cannot be read, there is no time to hold the watermark at, so
            // the whole reading becomes incomplete and the watermark does not move.
            updated = localTime(plainText(order, "updated_at"));
        } catch (const std::exception&) {
            reading.complete = false;
            return;
        }
        // Keeps the earliest change time among the failed orders.
        if (!reading.earliestFailed || updated < *reading.earliestFailed)
            reading.earliestFailed = updated;
    }
}

// The watermark moves forward to the newest order written, never past an order that failed,
// and only after every page was read: the shop does not list by change.
void ShopifyImport::moveWatermark(const Reading& reading)
{
    // Nothing moves when a page had no list, a failed order had no readable time, or no order was
    // written.
    if (!reading.complete || !reading.newestWritten.isValid())
        return;
    QDateTime next = reading.newestWritten;
    // Example: newest written at 14:00 and a failure at 11:00 gives 11:00. The next import then
    // asks from 11:00 minus four hours and lists the failed order again.
    if (reading.earliestFailed && *reading.earliestFailed < next)
        next = *reading.earliestFailed;
    DataSet& shop = shops_.queryShops;
    const QVariant stored = shop.value(QStringLiteral("Shop_UpdatedAfter"));
    // The watermark never goes back: a stored value at or after next is kept.
    if (!stored.isNull() && db::toDateTime(stored) >= next)
        return;
    shop.setValue(QStringLiteral("Shop_UpdatedAfter"), next);
    shop.post();
}

void ShopifyImport::importartikelshopifyapi()
{
    // After the orders, the mirror goes on over their connection.
    std::optional<http::SessionScope> step;
    // When called from importshopifyapi, the session is already open and is reused; when called
    // alone, it opens a scope of its own that closes on return.
    if (!session_)
        step.emplace(session_, options_);
    shopify::Api api(shops_, log_, session_);
    log_.writelogentry(QStringLiteral("Starte Artikel-Import ") + shopLabel());
    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kShopify);
    files::ensureFolder(copies.folder());
    copies.removeList(QStringLiteral("products.json"));

    // The start point is the newest ShopwareLastChange mirrored for this shop, so products changed
    // since then are listed again.
    const QVariant newest = erp_.scalar(QStringLiteral("select MAX(ShopwareLastChange) AS MAXDATUM From "
                                                       "ShopImportierteArtikel\nWHERE ShopBezeichnung=?"),
                                        {shops_.currentShop()});
    // A null or empty maximum (no mirrored rows yet) starts at the fixed early date, reading the
    // whole catalogue.
    const QDateTime since = newest.isNull() || newest.toString().isEmpty() ? QDateTime(QDate(2000, 1, 1), QTime(0, 0))
                                                                           : db::toDateTime(newest);
    const QString address = api.address(QStringLiteral("/products.json?updated_at_min=")
                                        + shopify::Api::timeParameter(since));
    // Logs the address without user information.
    log_.writelogentry(shopify::Api::loggable(address));
    ShopifyMirror mirror(log_, erp_, shops_);
    api.readPages(address, [&](const QString& page) {
        copies.writeList(QStringLiteral("products.json"), page);
        const std::optional<json::Value> doc = json::parse(page);
        const json::Value* list = doc && doc->isObject() ? member(*doc, "products", &json::Value::isArray) : nullptr;
        // An answer without a products array ends the walk without raising.
        if (!list)
            return false;
        for (const json::Value& product : list->items())
            mirror.ShopifyApiProductAuswerten(product);
        return true;
    });
    log_.writelogentry(QStringLiteral("Abgeschlossen Artikel-Import ") + shopLabel());
}
