/*
 * Reads a JSON order feed with one HTTP GET and writes the new items of each order as order rows.
 * importMagentoViaJson opens the shop's rows, fetches the feed through fetchFeed and hands every
 * member to importOrder inside webapi::importOrder, so one order's failure stays with that order;
 * the member name is the order number. importOrder keeps only items of the configured store, turns
 * each new top-level item into a row built on the header from orderHeader, and appends child item
 * texts to their parent's row. The anonymous helpers read members through the webapi readers and
 * map address objects to columns by table.
 */
#include "exchange/shops/magentojson/MagentoJsonImport.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "platform/text/Json.h"
#include "platform/text/Text.h"

#include <QHash>
#include <QSet>
#include <stdexcept>

namespace {

// Line break put between a parent's text and each child's text.
const QString kCrLf = QStringLiteral("\r\n");

QString lit(const char* s)
{
    return QString::fromUtf8(s);
}

// plain, lenient, textOf and amount only turn the key into a QString and call the matching webapi
// reader.
QString plain(const json::Value& object, const char* key)
{
    return webapi::readPlain(object, lit(key));
}

QString lenient(const json::Value& object, const char* key)
{
    return webapi::readLenient(object, lit(key));
}

// A JSON null gives an empty text, never "null" in a row.
QString textOf(const json::Value& object, const char* key)
{
    return webapi::readText(object, lit(key));
}

double amount(const json::Value& object, const char* key)
{
    return webapi::readAmount(object, lit(key));
}

// A member that is an object; anything else counts as absent.
const json::Value* objectMember(const json::Value& object, const char* key)
{
    const json::Value* v = object.find(lit(key));
    return v && v->isObject() ? v : nullptr;
}

// Maps a row column to the JSON key read from an address object.
struct FieldRule {
    const char* column;
    const char* key;
};

const FieldRule kBilling[] = {
    {"ShopNachname", "lastname"}, {"ShopVorname", "firstname"}, {"ShopFirma", "company"},
    {"ShopPostleitzahl", "postcode"}, {"ShopOrt", "city"}, {"ShopStrasse", "street"},
    {"ShopLaenderkuerzel", "country_id"}, {"ShopEmail", "email"}, {"ShopTelefon", "telephone"},
};
const FieldRule kShipping[] = {
    {"ShopLieferNachname", "lastname"}, {"ShopLieferVorname", "firstname"}, {"ShopLieferFirma", "company"},
    {"ShopLieferPLZ", "postcode"}, {"ShopLieferOrt", "city"}, {"ShopLieferStrasse", "street"},
    {"ShopLieferLaenderkuerzel", "country_id"},
};

// Fills the rule columns from the object under member; when that member is missing or not an
// object, none of these columns is set, not even as empty text.
template <std::size_t N>
void readObject(OrderPosition& row, const json::Value& order, const char* member, const FieldRule (&rules)[N])
{
    if (const json::Value* object = objectMember(order, member)) {
        for (const FieldRule& r : rules)
            row.insert(lit(r.column), lenient(*object, r.key));
    }
}

// The values every position of an order carries. A "created_at" that gives no date raises.
OrderPosition orderHeader(const QString& number, const json::Value& order)
{
    // The feed key stands for both the order id and the shop order number.
    OrderPosition row{{QStringLiteral("OrderID"), number}, {QStringLiteral("ShopOrderNummer"), number}};
    readObject(row, order, "billing", kBilling);
    readObject(row, order, "shipping", kShipping);
    // Without a data object the row has no currency, weight, shipping cost, date or time.
    if (const json::Value* data = objectMember(order, "data")) {
        row.insert(QStringLiteral("ShopWaehrung"), lenient(*data, "order_currency_code"));
        row.insert(QStringLiteral("ShopGesamtGewicht"), amount(*data, "weight"));
        row.insert(QStringLiteral("ShopGesamtVersandkosten"), amount(*data, "base_shipping_incl_tax"));
        const QString createdAt = lenient(*data, "created_at");
        row.insert(QStringLiteral("ShopDatum"), webapi::orderDate(createdAt));
        row.insert(QStringLiteral("ShopUhrzeit"), webapi::orderTimeOfDay(createdAt));
    }
    return row;
}

// Name and description of an item, as one text.
QString itemText(const json::Value& item)
{
    return text::trimControls(textOf(item, "name") + QLatin1Char(' ') + lenient(item, "description"));
}

} // namespace

MagentoJsonImport::MagentoJsonImport(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders,
                                     http::Options options)
    : ctx_(ctx), log_(log), shops_(shops), orders_(orders), options_(std::move(options))
{
}

QString MagentoJsonImport::shopLabel() const
{
    return shops_.currentKind() + QLatin1Char('/') + shops_.currentShop();
}

// The shop's rows are opened before the feed is asked for; a feed that cannot be read is logged
// and leaves no order to import, and the closing entry is still logged.
void MagentoJsonImport::importMagentoViaJson()
{
    log_.writelogentry(QStringLiteral("Starte Import ") + shopLabel());
    orders_.openForShop();
    std::optional<json::Value> feed;
    try {
        feed = fetchFeed();
    } catch (const std::exception& e) {
        log_.writelogentry(QStringLiteral("Bestell-Feed nicht gelesen: ") + QString::fromUtf8(e.what()));
    }
    if (feed) {
        for (const json::Member& m : feed->members()) {
            log_.writelogentry(QStringLiteral("Ordernummer: ") + m.name);
            // The lambda runs importOrder for this member; the return value of webapi::importOrder
            // is not used here.
            webapi::importOrder(log_, m.name, [&] { importOrder(m.name, m.value); });
        }
    }
    log_.writelogentry(QStringLiteral("Import abgeschlossen ") + shopLabel());
}

json::Value MagentoJsonImport::fetchFeed()
{
    http::Request request;
    request.url = shops_.queryShops.text(QStringLiteral("ShopScriptPfad"));
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/vnd.twitchtv.v3+json")});
    http::Session session(options_);
    QString text = QString::fromUtf8(session.send(request).body);
    // Every two-character sequence backslash-n, which is how JSON writes a line break inside a
    // string, becomes a space, so texts taken from the feed carry no line breaks.
    text.replace(QStringLiteral("\\n"), QStringLiteral(" "));
    // The text is kept as an answer copy before parsing, so a feed that fails to parse can still
    // be looked at.
    webapi::AnswerCopies(ctx_.Programmpfad, webapi::kMagento).writeList(QStringLiteral("magentoviajson.json"), text);
    std::optional<json::Value> doc = json::parse(text);
    if (!doc)
        throw std::runtime_error(("Antwort ist kein JSON: " + text::oneLine(text.left(80))).toStdString());
    if (!doc->isObject())
        throw std::runtime_error("Antwort ist kein JSON-Objekt mit Bestellungen");
    return std::move(*doc);
}

void MagentoJsonImport::importOrder(const QString& number, const json::Value& order)
{
    // An order that is not an object or has no items member is skipped without raising and writes
    // nothing.
    const json::Value* items = order.find(QStringLiteral("items"));
    if (!order.isObject() || !items)
        return;
    if (!items->isArray())
        throw std::runtime_error("\"items\" ist keine Liste");
    log_.writelogentry(QStringLiteral("items gefunden ") + QString::number(items->items().size()));

    // Items whose store_id text differs from Shop_ID are passed over; the comparison is on the
    // texts, so "1" and "01" differ.
    const QString storeId = shops_.queryShops.text(QStringLiteral("Shop_ID"));
    struct Item {
        const json::Value* value;
        QString id;
        QString parent;
    };
    std::vector<Item> ours;
    QStringList parentIds;
    for (const json::Value& item : items->items()) {
        if (!item.isObject())
            throw std::runtime_error("Position ist kein JSON-Objekt");
        const QString store = plain(item, "store_id");
        const QString id = plain(item, "item_id");
        const QString parent = lenient(item, "parent_item_id");
        log_.writelogentry(QStringLiteral("Store") + store + QLatin1Char('/') + id + QLatin1Char('/') + parent);
        if (store != storeId)
            continue;
        // Ids pass through webapi::checkedId before use; an empty parent stays empty and marks a
        // top-level item.
        ours.push_back({&item, webapi::checkedId(id), parent.isEmpty() ? parent : webapi::checkedId(parent)});
        // Only top-level ids are looked up, since only they get rows.
        if (parent.isEmpty())
            parentIds.append(id);
    }

    // Parents first, so that a child listed before its parent still finds it.
    QSet<QString> known = orders_.knownShopItems(parentIds);
    std::vector<OrderPosition> rows;
    QHash<QString, std::size_t> rowOf;
    std::optional<OrderPosition> header;
    for (const Item& it : ours) {
        // Children get no row of their own, and an item already stored, or already taken earlier
        // in this order, is skipped.
        if (!it.parent.isEmpty() || known.contains(it.id))
            continue;
        known.insert(it.id);
        // The header is built only once a new row is needed, so an order whose items are all known
        // never reads its date.
        if (!header)
            header = orderHeader(number, order);
        OrderPosition row = *header;
        row.insert(QStringLiteral("ShopItemID"), it.id);
        row.insert(QStringLiteral("ShopArtikelnummer"), textOf(*it.value, "sku"));
        row.insert(QStringLiteral("ShopArtikelbeschreibung"), itemText(*it.value));
        row.insert(QStringLiteral("ShopEinzelpreis"), amount(*it.value, "price_incl_tax"));
        row.insert(QStringLiteral("ShopMWSTSatz"), amount(*it.value, "tax_percent"));
        row.insert(QStringLiteral("ShopAnzahl"), amount(*it.value, "qty_ordered"));
        rowOf.insert(it.id, rows.size());
        rows.push_back(std::move(row));
    }
    // A child's text goes into its parent's new row; a parent written by an earlier run
    // keeps its text, so that reading the feed again doubles nothing.
    for (const Item& it : ours) {
        const auto parent = rowOf.constFind(it.parent);
        if (it.parent.isEmpty() || parent == rowOf.constEnd())
            continue;
        // With parent text P and child text C the parent's row text becomes P, CR LF, C, then
        // trimmed; a child whose parent got no new row here, because it was stored before or
        // belongs to another store, adds nothing.
        QVariant& text = rows[*parent][QStringLiteral("ShopArtikelbeschreibung")];
        text = text::trimControls(text.toString() + kCrLf + itemText(*it.value));
    }
    // An order with no new rows is not written; otherwise all its rows go in one writeOrder call.
    if (!rows.empty())
        orders_.writeOrder(rows);
}
