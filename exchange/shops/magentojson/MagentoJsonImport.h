#pragma once

#include "exchange/OrderRows.h"
#include "exchange/ShopKind.h"
#include "platform/net/HttpSession.h"

#include <QString>

struct AppContext;
class Log;
class ShopDefinitions;
namespace json {
class Value;
}

// The shop's JSON order feed: one GET of ShopScriptPfad, the items of the store Shop_ID.
// Every order of the feed is written whole or not at all; an order that cannot be read is
// logged with its number and left for the next run, the others go on. No resume number: the
// ShopItemID look-up keeps items single.
class MagentoJsonImport : public ShopImporter {
public:
    MagentoJsonImport(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders, http::Options options);

    void import() override { importMagentoViaJson(); }
    void importMagentoViaJson();

private:
    QString shopLabel() const;
    // Reads the feed; raises when it cannot be had or is no JSON object.
    json::Value fetchFeed();
    // Writes the new items of one order of the feed; raises when the order cannot be read.
    void importOrder(const QString& number, const json::Value& order);

    AppContext& ctx_;
    Log& log_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    http::Options options_;
};
