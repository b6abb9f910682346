#pragma once

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// One column of a shop's rows in the order import table, in ShopItemID order.
QStringList orderColumn(db::Connection& erp, const QString& shop, const char* field);
// The shop's order ids in that order, each once.
QStringList orderIdsOf(db::Connection& erp, const QString& shop);
