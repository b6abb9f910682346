/*
 * Test helpers that read one shop's rows of the order import table; the column name is spliced
 * into the SQL while the shop is bound as a parameter.
 */
#include "support/OrderRowsOf.h"

#include "platform/db/Database.h"

#include <QSqlQuery>

QStringList orderColumn(db::Connection& erp, const QString& shop, const char* field)
{
    QStringList values;
    QSqlQuery r = erp.exec(QStringLiteral("SELECT %1 FROM AuftragImport WHERE ShopBezeichnung=? ORDER BY ShopItemID")
                               .arg(QString::fromUtf8(field)),
                           {shop});
    while (r.next())
        values.append(r.value(0).toString());
    return values;
}

QStringList orderIdsOf(db::Connection& erp, const QString& shop)
{
    QStringList ids = orderColumn(erp, shop, "OrderID");
    // Each id keeps its first occurrence, so an order with two items appears once, where its first
    // item sorted.
    ids.removeDuplicates();
    return ids;
}
