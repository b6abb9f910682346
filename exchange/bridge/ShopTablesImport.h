#pragma once

#include "exchange/ExchangeLogic.h"
#include "exchange/ShopKind.h"
#include "exchange/bridge/BridgeAnswer.h"
#include "exchange/bridge/BridgeClient.h"

#include <functional>
#include <memory>
#include <optional>

struct AppContext;
class ColumnAssignment;
class Log;
class OrderRows;
class ShopDefinitions;

namespace bridge {

// An import that reads a shop's own order tables through the bridge script with whole
// statements: what it works with, and its factory for the dispatcher.
class ShopTablesImport : public ShopImporter {
public:
    ShopTablesImport(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders, ColumnAssignment& grid,
                     http::Options options)
        : ctx_(ctx), log_(log), shops_(shops), orders_(orders), grid_(grid), client_(log, std::move(options))
    {
    }

    // The importer of the exchange window's current shop.
    template <class Import>
    static std::unique_ptr<ShopImporter> create(ExchangeServices& s)
    {
        return std::make_unique<Import>(s.ctx, s.log, s.exchange.shops, s.exchange.orders,
                                        s.exchange.schritt2.assignment, s.http);
    }

protected:
    // The items answer that `read` fetches, shown in the assignment grid as well; a failure ends
    // the import with its log line (none then).
    std::optional<AnswerTable> readItems(const std::function<AnswerTable()>& read);

    AppContext& ctx_;
    Log& log_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    ColumnAssignment& grid_; // shows an answer, or is emptied, as the window's grid
    Client client_;
    ShopAccess access_; // the current shop's, set when an import starts
};

} // namespace bridge
