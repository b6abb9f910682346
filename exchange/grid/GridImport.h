#pragma once

#include "core/Log.h"
#include "exchange/OrderRows.h"

#include <QSet>
#include <QString>
#include <functional>
#include <stdexcept>

struct AppContext;
class AssignmentGrid;
class ColumnAssignment;
class ColumnTable;
class ShopDefinitions;

// "OrderID" or "ShopEmail" has no column: the message has been given, the import did nothing.
class MissingAssignment : public SilentAbort {
public:
    explicit MissingAssignment(QString field) : field_(std::move(field)) {}
    const QString& field() const { return field_; }

private:
    QString field_;
};

// An order could not be written; the orders before it stay. The text names the source,
// the line and the field and has been logged.
class ImportStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The three grid order imports: the data rows of the assignment grid become order rows of
// the current shop, every order through the order-row writer in one transaction.
class GridImport {
public:
    enum class Variant { Ebay, AuctionStudio, BridgeAnswer };

    GridImport(AppContext& ctx, Log& log, ColumnAssignment& assignment, ShopDefinitions& shops, OrderRows& orders);

    // A message a person must read; an unattended caller puts a logger in its place.
    std::function<void(const QString&)> showMessage;

    // "Import Ebay ausführen": new orders only, fill-down, defaults for quantity and date.
    void btnimportebayClick() { run(Variant::Ebay); }
    // "Import AuctionStudio oder Ebay ausführen": new orders and updates of known ones.
    void btnImportAuctionStudioClick() { run(Variant::AuctionStudio); }
    // "Import starten...": a bridge answer in the grid.
    void btnimportstartenClick() { run(Variant::BridgeAnswer); }

    void run(Variant variant);

    // How many orders the last run wrote (new or updated).
    int ordersWritten() const { return written_; }

private:
    struct Range {
        int first;
        int last;
    };
    Range range();
    void fillDown(const ColumnTable& columns, const Range& r);
    // The values of grid row r written over `row`; `current` gives a column's value so far.
    void writeFields(Variant v, const ColumnTable& columns, int r, OrderPosition& row,
                     const OrderPosition& current) const;
    void insertPass(Variant v, const ColumnTable& columns, const Range& r);
    void auctionStudioPass(const ColumnTable& columns, const Range& r);
    void commitNew(const std::vector<OrderPosition>& rows, const std::vector<int>& gridRows, Variant v);
    [[noreturn]] void stop(int gridRow, const QString& field, const QString& message) const;
    QString key(const ColumnTable& columns, int r) const;

    AppContext& ctx_;
    Log& log_;
    ColumnAssignment& assignment_;
    AssignmentGrid& grid_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    QSet<QString> writtenThisRun_;
    int written_ = 0;
};
