#pragma once

#include "exchange/OrderRows.h"
#include "exchange/WebApi.h"
#include "exchange/bridge/BridgeAnswer.h"
#include "exchange/bridge/ShopTablesImport.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

enum class Seite;
namespace db {
class Connection;
}

namespace woocommerce {

// What both steps share: the shop's table prefix and one statement's answer, kept as its copy
// in "woocommerce/".
class WooCommerceStep : public bridge::ShopTablesImport {
public:
    WooCommerceStep(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, OrderRows& orders,
                    ColumnAssignment& grid, http::Options options);

    // Shows a refusal to the person who started the import; empty in the unattended run, and
    // for the back-fill, whose refusal the order import repeats.
    std::function<void(const QString&)> tellPerson;

protected:
    QString shopLabel() const;
    // Reads the request values of the current shop; false (logged as "<step> <shop> abgebrochen:
    // ...", and told) when its table prefix is no identifier.
    bool readAccess(const QString& step);
    // The answer to "SELECT * FROM " prefix + table and condition; raises, naming `what`, when
    // there is no answer or it is no table of at least `columns` columns.
    bridge::AnswerTable ask(const QString& table, const QString& condition, const QString& fileName,
                            const QString& what, int columns = 4);
    // The meta lines (key, value) of a post, copied to fileName.
    std::vector<QStringList> postMeta(const QString& postId, const QString& fileName, const QString& what);

    db::Connection& erp_;
    webapi::AnswerCopies copies_;
    QString prefix_;
};

// The payment back-fill: payment kind and transaction id of the shop's recent rows that have
// no transaction id yet, from the order's meta lines. A row that cannot be refreshed is logged
// with its order id; the others go on.
class WooCommerceBackFill : public WooCommerceStep {
public:
    using WooCommerceStep::WooCommerceStep;

    void import() override { importTidWoocommerce(); }
    void importTidWoocommerce();

private:
    // One pass over at most 50 rows; paymentKind empty: rows of any kind.
    void refreshRows(const QString& paymentKind);
    void refreshRow(const QString& id, const QString& orderId);

    // The meta lines of the orders asked for in this back-fill.
    QHash<QString, std::vector<QStringList>> metas_;
};

// The order import: the order items after the resume number (the highest order-item id read),
// per order its meta lines and post, per item its meta lines and its product's and variation's.
// An order is written whole or not at all; one that cannot be read is logged with its id, the
// others go on, and the resume number stays before its first item.
class WooCommerceImport : public WooCommerceStep {
public:
    WooCommerceImport(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, OrderRows& orders,
                      ColumnAssignment& grid, http::Options options, std::function<void(Seite)> activatePage);

    void import() override { importwoocommerce(); }
    void importwoocommerce();

private:
    // One line of the items answer.
    struct Item {
        QString id;
        QString name;
        QString type;
        QString orderId;
    };
    // What an item's meta lines give its row.
    struct ItemValues;

    std::optional<std::vector<Item>> fetchItems(qint64 resume);
    void importItems(const std::vector<Item>& items, qint64& resume);
    // Writes the new items of one order; raises when the order cannot be read whole.
    void importOrder(const QString& orderId, const std::vector<const Item*>& items);
    OrderPosition orderValues(const QString& orderId);
    OrderPosition itemRow(const Item& item, const OrderPosition& order);
    ItemValues itemValues(const Item& item);
    // The last "_sku" of a product's or variation's meta lines, none without one; asked once
    // per id and run.
    std::optional<QString> sku(const char* file, const QString& postId, const QString& what);

    std::function<void(Seite)> activatePage_;
    bool grossPrices_ = false;
    QString shippingNumber_;
    QSet<QString> known_;
    QHash<QString, std::optional<QString>> skus_;
};

} // namespace woocommerce
