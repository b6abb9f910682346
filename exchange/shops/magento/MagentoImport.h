#pragma once

#include "exchange/OrderRows.h"
#include "exchange/bridge/ShopTablesImport.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace magento {

// The order items of a Magento shop through the bridge script: the items after the resume
// number, and per order its values, both addresses and each item's product options. An order
// is written whole or not at all; one that cannot be read is logged with its id, the others
// go on, and the resume number stays before it.
class MagentoImport : public bridge::ShopTablesImport {
public:
    using ShopTablesImport::ShopTablesImport;

    void import() override { importmagento(); }
    void importmagento();

private:
    // One line of the items answer.
    struct Item {
        QString id;
        QString orderId;
        QString parentId;
        QStringList fields;
    };

    QString shopLabel() const;
    // The item lines of the answer, or none when the answer cannot be had (logged).
    std::optional<std::vector<Item>> fetchItems(const QString& resume);
    // Writes the new items of one order; raises when the order cannot be read whole.
    void importOrder(const QString& orderId, const std::vector<const Item*>& items);
    // The values every row of the order carries: totals, currency, both addresses.
    OrderPosition magentogetorder(const QString& entityId);
    void magentogetbillingdata(const QString& entityId, OrderPosition& row);
    void magentogetshippingdata(const QString& entityId, OrderPosition& row);
    // The option lines of an item, each block after a line break.
    QString magentogetproductoptions(const QString& entityId);

    // The first data line of a statement's answer, with at least `columns` fields.
    // `what` names the request in an error ("Bestellung 1002").
    QStringList firstLine(const QString& statement, const QString& fileName, int columns, const QString& what);
    // The answer, kept as its copy; raises when there is none.
    QByteArray ask(const bridge::Query& query, const QString& fileName, const QString& what);

};

} // namespace magento
