#pragma once

#include "exchange/OrderRows.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class Log;
class ShopDefinitions;
namespace db {
class Connection;
}

namespace bridge {

struct AnswerTable;

// A staging import that cannot run (a required column is not assigned); the message is the
// German text a person sees.
class StagingError : public std::runtime_error {
public:
    explicit StagingError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// One answer as the staging imports read it: its rows and, for every target name, the answer
// column assigned to it (the rightmost one when several columns carry the same name).
struct StagingSheet {
    const AnswerTable& table;
    QHash<QString, int> columns;

    StagingSheet(const AnswerTable& t, const QStringList& assignment);
    int column(const QString& target) const { return columns.value(target, -1); }
    bool has(const char* target) const { return columns.contains(QString::fromLatin1(target)); }
};

// The five staging tables of the ERP database and the hand-over of their rows into
// AuftragImport. The tables are shared by every shop, so a bridge import owns them for the
// length of one transaction: it empties them, fills them with its own answers and hands them
// over before it commits. Another shop's import, on this machine or another, never sees a
// half-filled or foreign staging set, and a failed import leaves them as they were.
class Staging {
public:
    Staging(Log& log, db::Connection& erp, ShopDefinitions& shops, OrderRows& orders);

    // Empties the five tables; a refusal is ignored like the original's clearing statements.
    void clear();

    // The staging imports: the rows of one answer into one table. They raise StagingError
    // when "OrderID" (or, for the orders of other kinds than VirtueMart, "ShopEmail") has no
    // column, and a cell date that cannot be read raises like a refused store.
    void importorderstemp(const StagingSheet& sheet);
    void importproductstemp(const StagingSheet& sheet);
    void importtotaltemp(const StagingSheet& sheet);
    void importuserinfostemp(const StagingSheet& sheet);
    void importordersproductsattributestemp(const StagingSheet& sheet);

    // Hands the staged orders that the shop does not have yet over to AuftragImport and
    // returns the new resume number (0 when no order was handed over). The caller stores it
    // when its transaction commits.
    qint64 importtempInTabelle();

    // The staged orders as the review shows them (the last import's, in staging order).
    struct StagedOrder {
        QString orderId;
        QString name;
        int positions = 0;
        bool handedOver = false;
    };
    std::vector<StagedOrder> stagedOrders() const;

private:
    void requireOrderId(const StagingSheet& sheet) const;
    void insert(const char* table, const QVariantMap& row);

    Log& log_;
    db::Connection& erp_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    // Whether the last staging import's sheet had a "ShopCustomersStatus" column.
    bool customersStatusColumn_ = false;
};

} // namespace bridge
