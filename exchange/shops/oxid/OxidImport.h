#pragma once

#include "exchange/OrderRows.h"
#include "exchange/bridge/ShopTablesImport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace oxid {

// The orders of an OXID shop through the bridge script, by GET: the country table, the
// orders after the resume number and per order its articles. An order is written whole or
// not at all; one that cannot be read is logged with its number, the others go on, and the
// resume number stays before it.
class OxidImport : public bridge::ShopTablesImport {
public:
    using ShopTablesImport::ShopTablesImport;

    void import() override { importOXID(); }
    void importOXID();

private:
    // Country key -> name and code.
    using Countries = QHash<QString, std::pair<QString, QString>>;

    Countries loadCountries();
    std::vector<QStringList> loadOrders(qint64 resume);
    // Writes the new articles of one order line; returns how many of its articles (bundle
    // parts aside) the shop's rows now hold. Raises when the order cannot be read whole.
    std::size_t importOrder(const QStringList& order, const Countries& countries);
    OrderPosition orderValues(const QStringList& order, const Countries& countries) const;
    QByteArray ask(const QString& statement, const QString& what);

};

} // namespace oxid
