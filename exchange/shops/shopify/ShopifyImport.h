#pragma once

#include "exchange/OrderRows.h"
#include "exchange/ShopKind.h"
#include "platform/net/HttpSession.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

struct AppContext;
class Log;
class ShopDefinitions;
namespace db {
class Connection;
}
namespace json {
class Value;
}

// Shopify over its Admin REST API: the orders changed since the watermark Shop_UpdatedAfter,
// page by page, each written whole over its earlier rows; then, when the shop asks for it, the
// products changed since the newest mirrored change into ShopImportierteArtikel.
class ShopifyImport : public ShopImporter {
public:
    ShopifyImport(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders, db::Connection& erp,
                  http::Options options);

    void import() override { importshopifyapi(); }
    // A failed order request ends the shop's import with the error (the mirror does not run).
    void importshopifyapi();
    // The product mirror of the current shop; a failed request raises.
    void importartikelshopifyapi();

    // The rows of one order, one per line item with an id; raises when the order cannot be read.
    std::vector<OrderPosition> orderRows(const json::Value& order) const;

private:
    // What the pages of one import have shown about the watermark.
    struct Reading {
        QDateTime newestWritten;
        std::optional<QDateTime> earliestFailed;
        bool complete = true;
    };
    bool ordersPage(const QString& text, Reading& reading);
    void writeShopifyOrder(const json::Value& order, Reading& reading);
    void moveWatermark(const Reading& reading);
    QString shopLabel() const;

    AppContext& ctx_;
    Log& log_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    db::Connection& erp_;
    http::Options options_;
    // The shop's one connection while an import runs.
    std::optional<http::Session> session_;
};
