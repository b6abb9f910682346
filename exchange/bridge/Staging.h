#pragma once

#include "exchange/OrderRows.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class ColumnAssignment;
class Log;
class ShopDefinitions;
namespace db {
class Connection;
}

namespace bridge {

// How one target of the grid fills a staging column.
struct CellRule;

// A staging import that cannot run (a required column is not assigned); the message is the
// German text a person sees.
class StagingError : public std::runtime_error {
public:
    explicit StagingError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The five staging tables of the ERP database and the hand-over of their rows into
// AuftragImport. The tables are shared by every shop, so a bridge import owns them for the
// length of one transaction: it empties them, fills them with its own answers and hands them
// over before it commits. Another shop's import, on this machine or another, never sees a
// half-filled or foreign staging set, and a failed import leaves them as they were.
class Staging {
public:
    Staging(Log& log, db::Connection& erp, ShopDefinitions& shops, OrderRows& orders, ColumnAssignment& grid);

    // Empties the five tables; a refusal is ignored like the original's clearing statements.
    void clear();

    // The staging imports: the data rows of the prepared assignment grid (its range) into one
    // table, each row's OrderID cell painted red, then green once stored. They raise
    // StagingError when "OrderID" (or, for the orders of other kinds than VirtueMart,
    // "ShopEmail") has no column; a cell date that cannot be read raises like a refused store.
    void importorderstemp();
    void importproductstemp();
    void importtotaltemp();
    void importuserinfostemp();
    void importordersproductsattributestemp();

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
    // Stores the grid's data rows in the table; `keep` may drop a row before it is stored.
    void stage(const char* table, const std::vector<CellRule>& rules, const QVariantMap& defaults,
               bool (*keep)(const QVariantMap&) = nullptr);
    void insert(const char* table, const QVariantMap& row);

    Log& log_;
    db::Connection& erp_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    ColumnAssignment& grid_;
    // Whether the last staging import's sheet had a "ShopCustomersStatus" column.
    bool customersStatusColumn_ = false;
    // The last INSERT of each staging table with its columns and their text widths: the rows
    // of a table mostly bring the same columns.
    struct Insert {
        QStringList columns;
        std::vector<int> widths;
        QString sql;
    };
    QHash<QString, Insert> inserts_;
};

} // namespace bridge
