#pragma once

#include "exchange/ExchangeLogic.h"
#include "exchange/ShopKind.h"
#include "exchange/bridge/BridgeAnswer.h"
#include "exchange/bridge/BridgeClient.h"
#include "exchange/bridge/Staging.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct AppContext;
class ColumnAssignment;
class Log;

namespace bridge {

// The orders of osCommerce, xt:Commerce, XoniC and VirtueMart shops through the bridge
// script: per shop table into the staging tables and on into AuftragImport, or (without
// per-table answers) one flat answer left in the column assignment grid for the user.
class BridgeImport : public ShopImporter {
public:
    // Which of the two imports import() runs.
    enum class Entry { ShopBridge, XtCommerce };

    // The answers pass through the assignment grid `grid` as they pass through the window's.
    BridgeImport(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, OrderRows& orders,
                 ColumnAssignment& grid, std::function<void(Seite)> activatePage, http::Options options,
                 Entry entry = Entry::ShopBridge);
    // The importer of the dispatcher for the exchange window's current shop.
    static std::unique_ptr<ShopImporter> create(ExchangeServices& services, Entry entry);

    void import() override;

    // Shows a refusal to the person who started the import; unset, the refusal is only logged.
    std::function<void(const QString&)> tellPerson;

    // xt:Commerce with a "V5" script: one SELECT per shop table.
    void importxtcommerce();
    // Every other bridge kind: the script selects the orders after the resume number.
    void importShopBridge();

    Staging& staging() { return staging_; }

private:
    struct TableAnswer;
    enum class Path { Statements, OrderNumbers };

    bool prepare(bool flatFile);
    std::optional<QString> resumeText();
    bool checkIdentifiers();
    std::optional<std::vector<TableAnswer>> fetchTables(Path path, const QString& resume);
    void stageAndHandOver(const std::vector<TableAnswer>& answers);
    void flatImport(const QString& resume);
    void fail(const QString& reason);
    // A refusal a person can mend in the shop's settings: logged, and shown when one waits.
    void refuse(const QString& reason);

    AppContext& ctx_;
    Log& log_;
    db::Connection& erp_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    ColumnAssignment& grid_;
    std::function<void(Seite)> activatePage_;
    Client client_;
    Staging staging_;
    Entry entry_;
};

} // namespace bridge
