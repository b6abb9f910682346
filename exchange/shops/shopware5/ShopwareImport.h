#pragma once

#include "exchange/ExchangeLogic.h"
#include "exchange/OrderRows.h"
#include "exchange/ShopKind.h"
#include "platform/net/HttpSession.h"

#include <QString>
#include <functional>
#include <optional>

struct AppContext;
class DataSet;
class Log;
class ShopDefinitions;
namespace json {
class Value;
}

// A request to the current shop's web API: ShopScriptPfad followed by the path, and the
// shop's ApiUserName/ApiPassword answering the server's challenge (Basic or Digest). The
// credentials go with this one request to this one shop only.
http::Request Auth(const DataSet& queryShops, http::Method method, const QString& path);

// A PUT of a JSON body as the shop's API takes it: compact, CR LF, Windows-1252, no content
// type.
http::Request shopware5Put(const DataSet& queryShops, const QString& path, const json::Value& body);

// Shopware 5 over its REST API: the orders from the resume number on, the shop status of the
// recent rows, and the write-back of "in process", "ready for delivery" and parcel numbers.
class ShopwareImport : public ShopImporter {
public:
    ShopwareImport(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders,
                   std::function<void(Seite)> activatePage, http::Options options);

    // The invoice upload and the article synchronisation of the current shop; the import
    // skips a step whose function is not set.
    std::function<void()> RechnungSendenShopware5;
    std::function<void()> btnArtikelimportierenClick;

    void import() override { importShopwareApi(); }
    void importShopwareApi();
    // Writes the positions of one order answer that the shop's rows lack, all or none.
    // Raises when the answer is no order or a position cannot be mapped.
    void importShopwareApiOrder(const QString& answer);
    // Stores the shop status of the answer in the current order row.
    void aktualisiereOrderStatusShopwareApi(const QString& answer);

private:
    QString shopLabel() const;
    QString get(const QString& path);
    QString put(const QString& path, const json::Value& body);
    QStringList fetchOrderList();
    qint64 orderPass(const QStringList& ids);
    void refreshStatus();
    // Sets the shop status of every row that is due; title names the status in the log.
    void statusPass(const char* status, const char* title, const std::function<bool()>& due);
    void trackingPass();
    void optionalSteps();
    struct OrderKeys {
        QString partnerId;
        QString transactionId;
        QString internalComment;
    };
    OrderPosition orderHeader(const json::Value& order, const OrderKeys& keys) const;
    bool isRecent() const;

    AppContext& ctx_;
    Log& log_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    std::function<void(Seite)> activatePage_;
    http::Options options_;
    // The shop's one connection while an import runs.
    std::optional<http::Session> session_;
    // Status and parcel-number updates the shop refused in this import.
    int refusedUpdates_ = 0;
};
