/*
 * Reads WooCommerce orders through the shop bridge by sending SELECT statements on the shop's
 * tables, keeping each answer as a file copy, in two steps built on WooCommerceStep.
 * WooCommerceBackFill takes the newest rows without a transaction id, asks each order's post meta
 * once per run and updates the payment kind and transaction id in place. WooCommerceImport asks
 * for the order items after the resume number and groups them by order. For each new line or
 * shipping item it builds one row from the order meta, the post date, the item meta and the
 * product or variation SKU, then writes each order's rows together. readAccess must succeed before
 * ask, since it sets the access and table prefix that every statement uses.
 */
#include "exchange/shops/woocommerce/WooCommerceImport.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "core/Wertliste.h"
#include "exchange/ExchangeLogic.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "platform/db/Database.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/Text.h"

#include <QSqlQuery>
#include <algorithm>
#include <stdexcept>

namespace woocommerce {
namespace {

// Columns of the items answer and of a meta answer; the post's date.
enum ItemColumn { kItemId = 0, kItemName = 1, kItemType = 2, kOrderId = 3 };
// Meta answers carry the key in column 2 and the value in column 3; kPostDate is the date column
// of a posts answer.
enum MetaColumn { kKey = 2, kValue = 3 };
constexpr int kPostDate = 2;
// At most this many rows per back-fill pass, the newest first.
constexpr int kBackFillRows = 50;
// Rows older than this many days are not back-filled; the log text in refreshRows names the same
// 120 days and has to change with it.
constexpr int kBackFillDays = 120;

// Order meta keys and the row's columns they fill; a later line of a key overwrites.
const std::pair<const char*, const char*> kOrderMeta[] = {
    {"_payment_method", "ShopZahlungArt"},        {"_ebay_user_id", "EbayNutzername"},
    {"_billing_first_name", "ShopVorname"},       {"_billing_last_name", "ShopNachname"},
    {"_billing_company", "ShopFirma"},            {"_billing_address_1", "ShopStrasse"},
    {"_billing_address_2", "ShopAdresszeile2"},   {"_billing_city", "ShopOrt"},
    {"_billing_postcode", "ShopPostleitzahl"},    {"_billing_country", "ShopLaenderkuerzel"},
    {"_billing_phone", "ShopTelefon"},            {"_billing_email", "ShopEmail"},
    {"_order_currency", "ShopWaehrung"},          {"_shipping_first_name", "ShopLieferVorname"},
    {"_shipping_last_name", "ShopLieferNachname"}, {"_shipping_company", "ShopLieferFirma"},
    {"_shipping_address_1", "ShopLieferStrasse"}, {"_shipping_address_2", "ShopLieferAdresszeile2"},
    {"_shipping_city", "ShopLieferOrt"},          {"_shipping_postcode", "ShopLieferPLZ"},
    {"_shipping_country", "ShopLieferLaenderkuerzel"}, {"_transaction_id", "TransaktionscodeZahlung"},
};

// Turns the UTF-8 literals of the tables above into QString.
QString lit(const char* s)
{
    return QString::fromUtf8(s);
}

// A number of a meta line, with a decimal point or comma; an empty value (NULL) counts 0.
double number(const QStringList& line)
{
    // Spaces around the value are dropped first, so a value of only spaces also counts 0.
    const QString value = line.at(kValue).trimmed();
    if (value.isEmpty())
        return 0;
    if (const std::optional<double> n = webapi::amountOrNone(value))
        return *n;
    // A value amountOrNone cannot read raises instead of counting 0, naming the key and at most 40
    // characters of the value.
    throw std::runtime_error(
        (QStringLiteral("Ungültige Zahl für ") + line.at(kKey) + QStringLiteral(": ") + value.left(40)).toStdString());
}

// A post date that cannot be read leaves the row without it; the order is still taken.
template <class Read>
void whenReadable(Read read)
{
    // Only std::runtime_error is caught; any other exception still leaves the order unread.
    try {
        read();
    } catch (const std::runtime_error&) {
        return;
    }
}

} // namespace

// ---- both steps

WooCommerceStep::WooCommerceStep(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops,
                                 OrderRows& orders, ColumnAssignment& grid, http::Options options)
    : ShopTablesImport(ctx, log, shops, orders, grid, std::move(options)), erp_(erp),
      copies_(ctx.Programmpfad, webapi::kWooCommerce)
{
}

QString WooCommerceStep::shopLabel() const
{
    // For kind WordPressWooCommerce and shop Main this gives WordPressWooCommerce/Main, the label
    // used in the start and end log lines.
    return shops_.currentKind() + QLatin1Char('/') + shops_.currentShop();
}

bool WooCommerceStep::readAccess(const QString& step)
{
    // Read again at the start of each step, so access_ and prefix_ always belong to the shop
    // current at that moment.
    access_ = bridge::ShopAccess::of(shops_.queryShops);
    prefix_ = text::trimControls(shops_.queryShops.text(QStringLiteral("ShopTabellenPraefix")));
    // The prefix is pasted into statement text, so only an identifier is accepted; on refusal the
    // caller asks nothing.
    if (bridge::isIdentifier(prefix_))
        return true;
    const QString reason = QStringLiteral("ShopTabellenPraefix enthält andere Zeichen als A-Z, a-z, 0-9 und _");
    log_.writelogentry(step + QLatin1Char(' ') + shops_.currentShop() + QStringLiteral(" abgebrochen: ") + reason);
    // tellPerson may be empty, so it is called only when set.
    if (tellPerson)
        tellPerson(reason);
    return false;
}

bridge::AnswerTable WooCommerceStep::ask(const QString& table, const QString& condition, const QString& fileName,
                                         const QString& what, int columns)
{
    // For prefix wp_, table posts and condition " WHERE id=12" the statement is SELECT * FROM
    // wp_posts WHERE id=12.
    const QByteArray answer =
        client_.fetch(access_, {QStringLiteral("SELECT * FROM ") + prefix_ + table + condition, std::nullopt}, what);
    // The transfer and the log keep the window responsive; more would repaint it per request.
    copies_.writeBytes(fileName, answer);
    // The raw answer is copied before decoding, so a copy exists even when decoding fails;
    // readText raises when fewer than the required columns come back.
    return bridge::readText(bridge::decodeAnswer(answer, bridge::Encoding::Detect), columns, what);
}

std::vector<QStringList> WooCommerceStep::postMeta(const QString& postId, const QString& fileName, const QString& what)
{
    // The post id passes checkedId before it enters the statement; ordering by meta_id lets a
    // later line of a key win in the callers.
    return ask(QStringLiteral("postmeta"),
               QStringLiteral(" WHERE post_id=") + webapi::checkedId(postId) + QStringLiteral(" ORDER BY meta_id"),
               fileName, what)
        .rows;
}

// ---- payment back-fill

void WooCommerceBackFill::importTidWoocommerce()
{
    log_.writelogentry(QStringLiteral("Starte Nachladen TransaktionsID ") + shopLabel());
    // ShopZB rows of the current shop; each kind with MitTransaktionsId set gets its own pass
    // after the pass over all kinds.
    DataSet& zb = shops_.queryShopZB;
    zb.open(erp_, QStringLiteral("SELECT * FROM ShopZB WHERE ShopBezeichnung=?"), {shops_.currentShop()});
    QStringList kinds;
    for (int r = 0; r < zb.recordCount(); ++r) {
        zb.moveTo(r);
        if (zb.value(QStringLiteral("MitTransaktionsId")).toBool())
            kinds.append(zb.text(QStringLiteral("ShopZahlungArt")));
    }
    // Puts the shared data set back on its first record after the scan moved it.
    zb.first();
    // The meta cache lives for one back-fill only, so an order reached in several passes is
    // fetched once and a new back-fill sees fresh meta.
    metas_.clear();
    // When the prefix is refused no pass runs, but the end line is still logged.
    if (readAccess(QStringLiteral("Nachladen TransaktionsID"))) {
        // One HTTP session covers every request of all passes and ends with this scope.
        const http::SessionScope step(client_.session(), client_.options());
        refreshRows({});
        for (const QString& kind : kinds) {
            // A ShopZB row without a payment kind would repeat the any-kind pass, so it is
            // skipped.
            if (kind.isEmpty())
                continue;
            log_.writelogentry(QStringLiteral("Aktualisiere Zahlungsart ") + kind);
            refreshRows(kind);
        }
    }
    log_.writelogentry(QStringLiteral("Fertig Nachladen TransaktionsID ") + shopLabel());
}

void WooCommerceBackFill::refreshRows(const QString& paymentKind)
{
    QString sql = QStringLiteral("SELECT ID, OrderID FROM AuftragImport WHERE ShopBezeichnung=? "
                                 "AND TransaktionscodeZahlung IS NULL AND ShopDatum>?");
    // The current shop and the cutoff, now minus 120 days, fill the first two placeholders; a
    // payment kind, when given, fills the third.
    QVariantList params{shops_.currentShop(), ctx_.now().addDays(-kBackFillDays)};
    if (!paymentKind.isEmpty()) {
        sql += QStringLiteral(" AND ShopZahlungArt=?");
        params.append(paymentKind);
    }
    sql += QStringLiteral(" ORDER BY ShopDatum DESC");
    // Read whole before writing: a SQL Server connection serves one open result at a time.
    std::vector<std::pair<QString, QString>> rows;
    // limitRows caps the statement at 50 rows; with ORDER BY ShopDatum DESC these are the 50
    // newest matching rows.
    for (QSqlQuery q = erp_.exec(erp_.limitRows(sql, kBackFillRows), params); q.next();)
        rows.emplace_back(q.value(0).toString(), q.value(1).toString());
    // The window is announced once, in the any-kind pass.
    if (paymentKind.isEmpty())
        log_.writelogentry(QStringLiteral("Aktualisiere Zahlungsart für 120 Tage rückwirkend"));
    for (const auto& [id, orderId] : rows)
        refreshRow(id, orderId);
}

void WooCommerceBackFill::refreshRow(const QString& id, const QString& orderId)
{
    try {
        // Cached by order id, so several rows of one order and the later kind passes reuse a
        // single request.
        auto meta = metas_.constFind(orderId);
        if (meta == metas_.constEnd())
            meta = metas_.insert(orderId, postMeta(orderId, QStringLiteral("order") + orderId + QStringLiteral(".csv"),
                                                   QStringLiteral("Order-Metadaten")));
        OrderPosition values;
        int transactions = 0;
        // Lines come in meta_id order; when a key appears on several lines, the last one's value
        // stays.
        for (const QStringList& line : *meta) {
            if (line.at(kKey) == QLatin1String("_payment_method")) {
                values.insert(QStringLiteral("ShopZahlungArt"), line.at(kValue));
            } else if (line.at(kKey) == QLatin1String("_transaction_id")) {
                values.insert(QStringLiteral("TransaktionscodeZahlung"), line.at(kValue));
                ++transactions;
            }
        }
        // An order without either key leaves its row untouched, so the row still matches the next
        // back-fill.
        if (!values.isEmpty())
            orders_.updateOrderRow(id, values);
        // One log line per transaction-id line read, so none for an order without one.
        for (int i = 0; i < transactions; ++i)
            log_.writelogentry(QStringLiteral("Order aktualisiert ") + orderId);
    } catch (const db::RollbackFailed&) {
        throw;
    } catch (const std::exception& e) {
        log_.writelogentry(QStringLiteral("TransaktionsID der Order ") + orderId.left(40)
                           + QStringLiteral(" nicht nachgeladen: ") + QString::fromUtf8(e.what()));
    }
}

// ---- order import

struct WooCommerceImport::ItemValues {
    QString productId;
    // "0" means no variation; only a variation id other than empty and "0" replaces it, and only
    // then is the variation's SKU asked.
    QString variationId = QStringLiteral("0");
    // Stays 0 without a _qty line; itemValues then leaves the line total undivided.
    double quantity = 0;
    double price = 0;
    QString notes; // the parent of a chained product's component
    QString sku;
};

WooCommerceImport::WooCommerceImport(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops,
                                     OrderRows& orders, ColumnAssignment& grid, http::Options options,
                                     std::function<void(Seite)> activatePage)
    : WooCommerceStep(ctx, log, erp, shops, orders, grid, std::move(options)), activatePage_(std::move(activatePage))
{
}

void WooCommerceImport::importwoocommerce()
{
    log_.writelogentry(QStringLiteral("Starte Import ") + shopLabel());
    copies_.removeList(QStringLiteral("orderitems.csv"));
    orders_.openForShop();
    grid_.grid().clear();
    const DataSet& shop = shops_.queryShops;
    // A negative or unreadable ShopAbOrderNummer starts from 0; importItems moves the value and it
    // is stored at the end.
    qint64 resume = std::max<qint64>(0, shop.value(QStringLiteral("ShopAbOrderNummer")).toLongLong());
    if (readAccess(QStringLiteral("Import"))) {
        QStringList problems; // logged when the settings page read them
        // problems is filled again but not logged, since the settings page already logged them; a
        // PreiseSindBrutto other than 0 means gross prices.
        grossPrices_ = wertliste::sonstigeEinstellungen(
                           Wertliste::fromText(shop.text(QStringLiteral("Sonstige_Einstellungen"))), problems)
                           .PreiseSindBrutto
            != 0;
        shippingNumber_ = shop.text(QStringLiteral("ShopArtikelnummerVersandkosten"));
        // The SKU cache lives for one run, so a SKU changed in the shop is read anew next run.
        skus_.clear();
        const http::SessionScope step(client_.session(), client_.options());
        // Without an items answer no order is imported and resume keeps its start value.
        if (const std::optional<std::vector<Item>> items = fetchItems(resume))
            importItems(*items, resume);
    }
    // Stored even when the prefix was refused or nothing was read, then with the value read at the
    // start.
    shops_.storeResumeNumber(resume, QStringLiteral("AbOrderItemId gesetzt auf: "));
    if (activatePage_)
        activatePage_(Seite::Verarbeitung);
    orders_.MenuItem4Click();
    log_.writelogentry(QStringLiteral("Abgeschlossen Import ") + shopLabel());
}

std::optional<std::vector<WooCommerceImport::Item>> WooCommerceImport::fetchItems(qint64 resume)
{
    // Items after the resume number in ascending id order, so the resume loop in importItems walks
    // them oldest first.
    const std::optional<bridge::AnswerTable> table = readItems([&] {
        return ask(QStringLiteral("woocommerce_order_items"),
                   QStringLiteral(" WHERE order_item_id>") + QString::number(resume)
                       + QStringLiteral(" order by order_item_id"),
                   QStringLiteral("orderitems.csv"), QStringLiteral("Positionen"));
    });
    if (!table)
        return std::nullopt;

    std::vector<Item> items;
    items.reserve(table->rows.size());
    for (const QStringList& row : table->rows)
        items.push_back({row.at(kItemId), row.at(kItemName), row.at(kItemType), row.at(kOrderId)});
    return items;
}

void WooCommerceImport::importItems(const std::vector<Item>& items, qint64& resume)
{
    QStringList ids;
    for (const Item& item : items)
        ids.append(item.id);
    // Ids of items already in the order rows; these are neither written again nor do they move the
    // resume number.
    known_ = orders_.knownShopItems(ids);

    // Tax items are never taken; the others by order, in the order of their first item.
    QStringList orderIds;
    QHash<QString, std::vector<const Item*>> byOrder;
    for (const Item& item : items) {
        if (item.type == QLatin1String("tax"))
            continue;
        // For items of orders A, B, A the order list is A, B, and A holds its two items in answer
        // order.
        std::vector<const Item*>& lines = byOrder[item.orderId];
        if (lines.empty())
            orderIds.append(item.orderId);
        lines.push_back(&item);
    }
    QSet<QString> failed;
    for (const QString& orderId : orderIds) {
        // A false answer marks the order as failed; the next order still goes on.
        if (!webapi::importOrder(log_, orderId, [&] { importOrder(orderId, byOrder.value(orderId)); }))
            failed.insert(orderId);
    }

    // The last item read, but never past an item of an order that failed; an item known
    // before does not move it by itself.
    for (const Item& item : items) {
        if (item.type == QLatin1String("tax"))
            continue;
        if (failed.contains(item.orderId))
            break;
        if (!known_.contains(item.id))
            resume = item.id.toLongLong();
    }
}

void WooCommerceImport::importOrder(const QString& orderId, const std::vector<const Item*>& items)
{
    // The order id is pasted into the posts statement and each item id into its meta statement, so
    // all are checked before any request.
    webapi::checkedId(orderId);
    std::vector<const Item*> taken;
    for (const Item* item : items) {
        webapi::checkedId(item->id);
        // Fees and coupons are read, not written.
        if (!known_.contains(item->id)
            && (item->type == QLatin1String("line_item") || item->type == QLatin1String("shipping")))
            taken.push_back(item);
    }
    // Nothing new in this order, so no meta or post is asked.
    if (taken.empty())
        return;
    // The order's columns are read once and copied into each of its item rows.
    const OrderPosition order = orderValues(orderId);
    std::vector<OrderPosition> rows;
    for (const Item* item : taken) {
        OrderPosition row = itemRow(*item, order);
        // A chained product's component gives an empty row and is left out.
        if (!row.isEmpty())
            rows.push_back(std::move(row));
    }
    if (!rows.empty())
        orders_.writeOrder(rows);
}

OrderPosition WooCommerceImport::orderValues(const QString& orderId)
{
    OrderPosition row{{QStringLiteral("OrderID"), orderId}, {QStringLiteral("ShopOrderNummer"), orderId}};
    for (const QStringList& line :
         postMeta(orderId, QStringLiteral("order") + orderId + QStringLiteral(".csv"), QStringLiteral("Order-Metadaten"))) {
        // Each meta line is compared with every key of kOrderMeta; a later line of the same key
        // replaces the earlier value.
        for (const auto& [key, column] : kOrderMeta) {
            if (line.at(kKey) == QLatin1String(key))
                row.insert(lit(column), line.at(kValue));
        }
    }
    // Payment terms are looked up by the first 40 characters of the payment method; without a
    // valid answer OrderVelmoZB stays unset.
    const QVariant terms = shops_.paymentTerms(row.value(QStringLiteral("ShopZahlungArt")).toString().left(40));
    if (terms.isValid())
        row.insert(QStringLiteral("OrderVelmoZB"), terms);

    // The posts answer must have at least 3 columns, since column 2 holds the date.
    const bridge::AnswerTable post =
        ask(QStringLiteral("posts"), QStringLiteral(" WHERE id=") + orderId,
            QStringLiteral("post") + orderId + QStringLiteral(".csv"), QStringLiteral("Post"), 3);
    for (const QStringList& line : post.rows) {
        const QString date = text::trimControls(line.at(kPostDate));
        // Date and time are read independently, so an unreadable time still leaves a readable date
        // in the row.
        whenReadable([&] { row.insert(QStringLiteral("ShopDatum"), webapi::orderDate(date)); });
        whenReadable([&] { row.insert(QStringLiteral("ShopUhrzeit"), webapi::orderTimeOfDay(date)); });
    }
    return row;
}

// The order's row with the item's values; empty for the component of a chained product.
OrderPosition WooCommerceImport::itemRow(const Item& item, const OrderPosition& order)
{
    ItemValues v = itemValues(item);
    // The product's SKU is asked only when the item's own meta gave none.
    if (v.sku.isEmpty() && !v.productId.isEmpty()) {
        if (const std::optional<QString> sku = this->sku("produkt", v.productId, QStringLiteral("Produkt ") + v.productId))
            v.sku = *sku;
    }
    // A variation's SKU, when it has one, replaces the item's or the product's.
    if (v.variationId != QLatin1String("0")) {
        if (const std::optional<QString> sku =
                this->sku("variation", v.variationId, QStringLiteral("Variation ") + v.variationId))
            v.sku = *sku;
    }
    log_.writelogentry(QStringLiteral("item: ") + item.id + QLatin1Char('/') + item.type + QLatin1Char('/')
                       + german::floatToStr(v.price) + QLatin1Char('/') + v.notes);
    // A non-empty notes value marks a chained component; shipping items clear it, so they are
    // never dropped here.
    if (!v.notes.isEmpty())
        return {};
    OrderPosition row = order;
    row.insert(QStringLiteral("ShopItemID"), item.id);
    row.insert(QStringLiteral("ShopArtikelbeschreibung"), item.name);
    if (!v.productId.isEmpty())
        row.insert(QStringLiteral("ShopOrderProductsID"), v.productId);
    row.insert(QStringLiteral("ShopOrderVariationID"), v.variationId);
    row.insert(QStringLiteral("ShopAnzahl"), v.quantity);
    row.insert(QStringLiteral("ShopEinzelpreis"), v.price);
    row.insert(QStringLiteral("ShopArtikelnummer"), v.sku);
    return row;
}

WooCommerceImport::ItemValues WooCommerceImport::itemValues(const Item& item)
{
    ItemValues v;
    const bool shipping = item.type == QLatin1String("shipping");
    double cost = 0;
    double tax = 0;
    const bridge::AnswerTable meta =
        ask(QStringLiteral("woocommerce_order_itemmeta"),
            QStringLiteral(" WHERE order_item_id=") + item.id + QStringLiteral(" ORDER BY meta_id"),
            QStringLiteral("orderitem") + item.id + QStringLiteral(".csv"),
            QStringLiteral("Metadaten der Position ") + item.id);
    // Lines come in meta_id order; _line_tax is added to the price held at that point, so it
    // counts only when it comes after _line_total.
    for (const QStringList& line : meta.rows) {
        const QString& key = line.at(kKey);
        const QString& value = line.at(kValue);
        if (key == QLatin1String("_product_id"))
            v.productId = value;
        else if (key == QLatin1String("_variation_id") && !value.isEmpty() && value != QLatin1String("0"))
            v.variationId = value;
        else if (key == QLatin1String("_qty"))
            v.quantity = number(line);
        else if (key == QLatin1String("_line_total"))
            v.price = number(line);
        else if (key == QLatin1String("_line_tax") && !grossPrices_)
            v.price += number(line);
        else if (key == QLatin1String("_chained_product_of"))
            v.notes = value;
        else if (key == QLatin1String("_sku"))
            v.sku = value;
        // A shipping line carries cost and tax as one gross price, whatever the shop's prices are.
        if (shipping) {
            // The price is set anew after every line, so cost and total_tax may come in either
            // order.
            if (key == QLatin1String("cost"))
                cost = number(line);
            else if (key == QLatin1String("total_tax"))
                tax = number(line);
            // A shipping line counts once, whatever _qty says, and takes the shop's shipping
            // article number from the settings.
            v.quantity = 1;
            // For cost 4.20 and total_tax 0.80 the price is 5.00; with cost 0 it is 0, even when
            // tax is set.
            v.price = cost != 0 ? cost + tax : 0;
            v.sku = shippingNumber_;
            v.notes.clear();
        }
    }
    // Without a quantity the line total stays the price: a row to look at, not a division by 0.
    if (v.quantity != 0)
        v.price /= v.quantity;
    // For _line_total 20 and _line_tax 3.80 with net prices and _qty 2, the unit price is 23.80 /
    // 2 = 11.90.
    return v;
}

std::optional<QString> WooCommerceImport::sku(const char* file, const QString& postId, const QString& what)
{
    // For file produkt and id 12 the key is produkt:12 and the copy is named produkt12.csv.
    const QString key = lit(file) + QLatin1Char(':') + postId;
    const auto cached = skus_.constFind(key);
    // A cached none is returned too, so a product without a SKU is asked once per run.
    if (cached != skus_.constEnd())
        return *cached;
    std::optional<QString> last;
    // With several _sku lines the last one wins.
    for (const QStringList& line : postMeta(postId, lit(file) + webapi::checkedId(postId) + QStringLiteral(".csv"), what)) {
        if (line.at(kKey) == QLatin1String("_sku"))
            last = line.at(kValue);
    }
    skus_.insert(key, last);
    return last;
}

} // namespace woocommerce
