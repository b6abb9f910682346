#pragma once

#include "exchange/OrderRows.h"
#include "exchange/ShopKind.h"
#include "platform/net/HttpSession.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

struct AppContext;
class Log;
class ShopDefinitions;
namespace json {
class Value;
}

namespace shopware6 {

// The access tokens of the program run. A token belongs to the shop it was issued for (its
// name, address and client id) and goes to no other shop.
class TokenStore {
public:
    struct Token {
        QString value;
        QDateTime validUntil;
    };
    const Token* find(const QString& shopKey) const;
    void put(const QString& shopKey, Token token) { tokens_.insert(shopKey, std::move(token)); }
    void drop(const QString& shopKey) { tokens_.remove(shopKey); }

private:
    QHash<QString, Token> tokens_;
};

// The store the program's importers share.
TokenStore& programTokens();

} // namespace shopware6

// Shopware 6 over its Admin API: the orders created since the watermark Shop_UpdatedAfter,
// page by page, each with its addresses, countries, currency and customer, written whole.
class Shopware6Import : public ShopImporter {
public:
    Shopware6Import(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders, http::Options options,
                    shopware6::TokenStore& tokens);

    void import() override { Shopware6OrderListeHolen(); }
    void Shopware6OrderListeHolen();

    enum class Outcome { Written, Gone, Failed };
    // Imports one order of the search, all its new positions or none; Written carries the
    // order's UTC date in `orderDate`.
    Outcome Shopware6SingleOrderHolen(const QString& orderId, QDate* orderDate = nullptr);
    // The `attributes` of the resource's data as compact JSON; empty when there are none or the
    // request failed (logged).
    QString Shopware6HoleDetails(const QString& myType, const QString& path);
    // A token of this shop that has not run out; raises when the shop gives none.
    void Shopware6TokenHolen();

    // Orders asked for per search page.
    static constexpr int kPageSize = 100;

private:
    QString shopLabel() const;
    QString tokenKey() const;
    http::Response send(http::Method method, const QString& path, const QByteArray& body, bool bearer);
    bool listPage(const json::Value& search, int page, qint64& seen, bool& holding);
    Outcome writeOrder(const QString& orderId, const json::Value& answer, QDate* orderDate);
    json::Value detail(const char* myType, const QString& path);
    void advanceWatermark(const QDate& orderDate);

    AppContext& ctx_;
    Log& log_;
    ShopDefinitions& shops_;
    OrderRows& orders_;
    http::Options options_;
    shopware6::TokenStore& tokens_;
    // The shop's one connection while an import runs.
    std::optional<http::Session> session_;
};
