/*
 * Imports Magento orders through the shop bridge by sending SQL text and reading CSV or JSON
 * answers, each saved as a copy file by ask. importmagento fetches all item rows above the stored
 * resume number, groups them by order and imports the orders in ascending id. For each order,
 * importOrder keeps only top-level items not yet known, then builds one row per item from a shared
 * header. That header is built from the order, billing and shipping lookups; the item's option
 * text is added to each row, and child item names are appended to their parent's row. access_ must
 * be set by importmagento before any ask.
 */
#include "exchange/shops/magento/MagentoImport.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/bridge/BridgeAnswer.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "platform/text/Json.h"
#include "platform/text/Text.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <stdexcept>

namespace magento {
namespace {

// Separator of the lines appended to an article description.
const QString kCrLf = QStringLiteral("\r\n");

// Columns of the items answer.
enum ItemColumn { kItemId = 0, kOrderId = 1, kParentId = 2, kCreatedAt = 6, kSku = 12, kName = 13, kQty = 23,
                  // Positions in each row of the items answer; kItemColumns is the column count
                  // passed to readText.
                  kTax = 31, kPrice = 64, kItemColumns = 65 };
// Columns of the order answer.
enum OrderColumn { kShipping = 43, kShippingTax = 47, kTotalQty = 64, kBillingId = 70, kShippingId = 80,
                   kWeight = 92, kCurrency = 96, kOrderColumns = 97 };

// Columns of the address answer and the row's columns they fill (nullptr: not taken).
struct AddressRule {
    int column;
    const char* billing;
    const char* shipping;
};
// Every entry has a billing column, which magentogetbillingdata relies on; e-mail and telephone
// are taken for billing only.
const AddressRule kAddress[] = {
    {8, "ShopPostleitzahl", "ShopLieferPLZ"},  {9, "ShopNachname", "ShopLieferNachname"},
    {10, "ShopStrasse", "ShopLieferStrasse"},  {11, "ShopOrt", "ShopLieferOrt"},
    {12, "ShopEmail", nullptr},                {13, "ShopTelefon", nullptr},
    {14, "ShopLaenderkuerzel", "ShopLieferLaenderkuerzel"}, {15, "ShopVorname", "ShopLieferVorname"},
};
constexpr int kAddressColumns = 16;

QString lit(const char* s)
{
    return QString::fromUtf8(s);
}

// Built here and thrown by the callers; the text becomes the exception's message.
std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

// An id of the answer as a number; -1 when it is no id.
qint64 idNumber(const QString& id)
{
    bool ok = false;
    const qint64 n = id.toLongLong(&ok);
    return ok && webapi::isDigitsId(id) ? n : -1;
}

QString lenient(const json::Value& object, const char* key)
{
    return webapi::readLenient(object, lit(key));
}

// "item_name : option_id" lines of the configurator's own JSON text; none when it is no JSON.
QString configuratorLines(const QString& text)
{
    QString built;
    const std::optional<json::Value> doc = json::parse(text);
    if (!doc || !doc->isObject())
        return built;
    for (const json::Member& m : doc->members()) {
        if (m.name != QLatin1String("options"))
            continue;
        if (!m.value.isObject())
            throw failure(QStringLiteral("Konfigurator: \"options\" ist kein JSON-Objekt"));
        for (const json::Member& option : m.value.members()) {
            if (!option.value.isObject())
                throw failure(QStringLiteral("Konfigurator: Option ") + option.name + QStringLiteral(" ist kein JSON-Objekt"));
            built += lenient(option.value, "item_name") + QStringLiteral(" : ") + lenient(option.value, "option_id") + kCrLf;
        }
    }
    return built;
}

// "label: value" lines of an "options" array.
QString optionLines(const json::Value& options)
{
    if (!options.isArray())
        throw failure(QStringLiteral("\"options\" ist keine Liste"));
    QString built;
    for (const json::Value& option : options.items()) {
        if (!option.isObject())
            throw failure(QStringLiteral("eine Option ist kein JSON-Objekt"));
        if (!built.isEmpty())
            built += kCrLf;
        built += lenient(option, "label") + QStringLiteral(": ") + lenient(option, "value");
    }
    return built;
}

} // namespace

QString MagentoImport::shopLabel() const
{
    return shops_.currentKind() + QLatin1Char('/') + shops_.currentShop();
}

void MagentoImport::importmagento()
{
    log_.writelogentry(QStringLiteral("Starte Import ") + shopLabel());
    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kMagento);
    // Old order lists are removed first so the copy files show only this run's answers.
    copies.removeList(QStringLiteral("orders.csv"));
    copies.removeList(QStringLiteral("orderitems.csv"));
    grid_.grid().clear();
    orders_.openForShop();
    access_ = bridge::ShopAccess::of(shops_.queryShops);
    const http::SessionScope step(client_.session(), client_.options());

    // A negative or missing start number becomes 0, so every item is read.
    const qint64 from = std::max<qint64>(0, shops_.queryShops.value(QStringLiteral("ShopAbOrderNummer")).toLongLong());
    const std::optional<std::vector<Item>> items = fetchItems(QString::number(from));
    if (items) {
        // The orders in ascending id; ids that are no number first, so they hold the resume number.
        QStringList orderIds;
        QHash<QString, std::vector<const Item*>> byOrder;
        // byOrder keeps each order's items in answer order; orderIds records each order once, at
        // its first item.
        for (const Item& item : *items) {
            auto& lines = byOrder[item.orderId];
            if (lines.empty())
                orderIds.append(item.orderId);
            lines.push_back(&item);
        }
        std::stable_sort(orderIds.begin(), orderIds.end(),
                         [](const QString& a, const QString& b) { return idNumber(a) < idNumber(b); });
        qint64 resume = 0;
        bool held = false;
        for (const QString& orderId : orderIds) {
            // importOrder runs before the || is tested, so every order is still tried after a
            // failure. Once held is set, though, resume stays at the last order before the first
            // failure. For example, with orders 5, 6 and 7 where 6 fails, resume is 5; the next
            // run reads 6 and 7 again, and 7's items are then skipped as known.
            held = !webapi::importOrder(log_, orderId, [&] { importOrder(orderId, byOrder.value(orderId)); }) || held;
            if (!held)
                resume = idNumber(orderId);
        }
        // Not reached when the items could not be read, so the stored number stays as it was.
        shops_.storeResumeNumber(resume);
    }
    log_.writelogentry(QStringLiteral("Abgeschlossen Import ") + shopLabel());
}

std::optional<std::vector<MagentoImport::Item>> MagentoImport::fetchItems(const QString& resume)
{
    std::optional<bridge::AnswerTable> table = readItems([&] {
        const QString what = QStringLiteral("Positionen");
        const QByteArray answer =
            ask({QStringLiteral("SELECT * FROM sales_flat_order_item WHERE order_id>") + resume, std::nullopt},
                QStringLiteral("orderitems.csv"), what);
        return bridge::readText(bridge::decodeAnswer(answer, bridge::Encoding::Detect), kItemColumns, what);
    });
    if (!table)
        return std::nullopt;

    std::vector<Item> items;
    for (QStringList& row : table->rows) {
        // Skips the header row of the answer.
        if (row.at(kItemId) == QLatin1String("item_id"))
            continue;
        items.push_back({row.at(kItemId), row.at(kOrderId), row.at(kParentId), std::move(row)});
    }
    return items;
}

void MagentoImport::importOrder(const QString& orderId, const std::vector<const Item*>& items)
{
    // Every id is validated before any of them is put into SQL text.
    webapi::checkedId(orderId);
    QStringList ids;
    for (const Item* item : items) {
        ids.append(webapi::checkedId(item->id));
        if (!item->parentId.isEmpty())
            webapi::checkedId(item->parentId);
    }
    QSet<QString> known = orders_.knownShopItems(ids);
    std::vector<const Item*> parents;
    for (const Item* item : items) {
        // Only top-level items not yet stored become rows; inserting into known drops a repeated
        // item id in the same answer.
        if (item->parentId.isEmpty() && !known.contains(item->id)) {
            known.insert(item->id);
            parents.push_back(item);
        }
    }
    // With nothing new, the order and address lookups are not sent at all.
    if (parents.empty())
        return;

    const OrderPosition header = magentogetorder(orderId);
    std::vector<OrderPosition> rows;
    QHash<QString, std::size_t> rowOf;
    for (const Item* item : parents) {
        const QStringList& f = item->fields;
        const QString createdAt = f.at(kCreatedAt).trimmed();
        // Each row starts as a copy of the order header and gets the item's own fields added.
        OrderPosition row = header;
        row.insert(QStringLiteral("ShopItemID"), item->id);
        row.insert(QStringLiteral("OrderID"), orderId);
        row.insert(QStringLiteral("ShopOrderNummer"), orderId);
        row.insert(QStringLiteral("ShopDatum"), webapi::orderDate(createdAt));
        row.insert(QStringLiteral("ShopUhrzeit"), webapi::orderTimeOfDay(createdAt));
        row.insert(QStringLiteral("ShopArtikelnummer"), f.at(kSku));
        row.insert(QStringLiteral("ShopAnzahl"), webapi::amount(f.at(kQty)));
        row.insert(QStringLiteral("ShopMWSTSatz"), webapi::amount(f.at(kTax)));
        row.insert(QStringLiteral("ShopEinzelpreis"), webapi::amount(f.at(kPrice)));
        row.insert(QStringLiteral("ShopArtikelbeschreibung"), f.at(kName) + magentogetproductoptions(item->id));
        rowOf.insert(item->id, rows.size());
        rows.push_back(std::move(row));
    }
    // A child's name goes into its parent's new row; a parent written by an earlier run keeps
    // its text, so that reading an order again doubles nothing.
    for (const Item* item : items) {
        const auto parent = rowOf.constFind(item->parentId);
        if (item->parentId.isEmpty() || parent == rowOf.constEnd())
            continue;
        QVariant& text = rows[*parent][QStringLiteral("ShopArtikelbeschreibung")];
        text = text.toString() + kCrLf + item->fields.at(kName);
    }
    orders_.writeOrder(rows);
}

OrderPosition MagentoImport::magentogetorder(const QString& entityId)
{
    // entityId was checked by importOrder before this query.
    const QStringList line = firstLine(QStringLiteral("SELECT * FROM sales_flat_order WHERE entity_id=") + entityId,
                                       QStringLiteral("order") + entityId + QStringLiteral(".csv"), kOrderColumns,
                                       QStringLiteral("Bestellung ") + entityId);
    OrderPosition row;
    row.insert(QStringLiteral("ShopGesamtAnzahl"), webapi::amount(line.at(kTotalQty)));
    row.insert(QStringLiteral("ShopGesamtVersandkosten"),
               webapi::amount(line.at(kShipping)) + webapi::amount(line.at(kShippingTax)));
    row.insert(QStringLiteral("ShopGesamtGewicht"), webapi::amount(line.at(kWeight)));
    row.insert(QStringLiteral("ShopWaehrung"), line.at(kCurrency));
    magentogetbillingdata(line.at(kBillingId), row);
    magentogetshippingdata(line.at(kShippingId), row);
    return row;
}

void MagentoImport::magentogetbillingdata(const QString& entityId, OrderPosition& row)
{
    // The billing id is checked here because it comes from the order answer, not from importOrder.
    const QStringList line = firstLine(QStringLiteral("SELECT * FROM sales_flat_order_address WHERE entity_id=")
                                           + webapi::checkedId(entityId),
                                       QStringLiteral("address") + entityId + QStringLiteral(".csv"), kAddressColumns,
                                       QStringLiteral("Rechnungsadresse ") + entityId);
    for (const AddressRule& r : kAddress)
        row.insert(lit(r.billing), line.at(r.column));
}

void MagentoImport::magentogetshippingdata(const QString& entityId, OrderPosition& row)
{
    // An order of virtual products only has no shipping address.
    if (entityId.isEmpty())
        return;
    const QStringList line = firstLine(QStringLiteral("SELECT * FROM sales_flat_order_address WHERE entity_id=")
                                           + webapi::checkedId(entityId),
                                       QStringLiteral("address") + entityId + QStringLiteral(".csv"), kAddressColumns,
                                       QStringLiteral("Lieferadresse ") + entityId);
    for (const AddressRule& r : kAddress) {
        if (r.shipping)
            row.insert(lit(r.shipping), line.at(r.column));
    }
}

QString MagentoImport::magentogetproductoptions(const QString& entityId)
{
    const QString what = QStringLiteral("Optionen der Position ") + entityId;
    const QByteArray answer =
        ask({QStringLiteral("SELECT item_id, product_options FROM sales_flat_order_item WHERE item_id=") + entityId,
             QStringLiteral("1")},
            entityId + QStringLiteral(".JSON"), what);
    const QString text = bridge::decodeAnswer(answer, bridge::Encoding::Utf8);
    log_.writelogentry(text);
    const std::optional<json::Value> doc = json::parse(answer);
    // A JSON null is accepted and adds nothing; anything else that is not an object throws,
    // quoting at most 80 characters on one line.
    if (!doc || !(doc->isObject() || doc->isNull()))
        throw failure(what + QStringLiteral(": Antwort ist kein JSON-Objekt: ")
                      + text::oneLine(text.left(80)));
    QString appended;
    for (const json::Member& m : doc->members()) {
        if (m.name == QLatin1String("info_buyRequest") && m.value.isObject()) {
            const json::Value* configurator = m.value.find(QStringLiteral("zw-configurator-jsondata"));
            if (!configurator)
                continue;
            const QString configText = configurator->text();
            webapi::AnswerCopies(ctx_.Programmpfad, webapi::kMagento)
                .writeForId(QStringLiteral("config"), entityId, QStringLiteral(".JSON"), configText);
            // Each block starts with CRLF so it begins on a new line after the item's name.
            appended += kCrLf + configuratorLines(configText);
        } else if (m.name == QLatin1String("options")) {
            appended += kCrLf + optionLines(m.value);
        }
    }
    return appended;
}

QStringList MagentoImport::firstLine(const QString& statement, const QString& fileName, int columns,
                                     const QString& what)
{
    // Only the first row is used, and an empty answer throws instead of returning an empty line.
    const bridge::AnswerTable table = bridge::readText(
        bridge::decodeAnswer(ask({statement, std::nullopt}, fileName, what), bridge::Encoding::Detect), columns, what);
    if (table.rows.empty())
        throw failure(what + QStringLiteral(": nicht gefunden"));
    return table.rows.front();
}

QByteArray MagentoImport::ask(const bridge::Query& query, const QString& fileName, const QString& what)
{
    // Every answer is saved under fileName in the Magento copy folder before it is returned, so
    // each lookup leaves a copy file.
    const QByteArray answer = client_.fetch(access_, query, what);
    webapi::AnswerCopies(ctx_.Programmpfad, webapi::kMagento).writeBytes(fileName, answer);
    return answer;
}

} // namespace magento
