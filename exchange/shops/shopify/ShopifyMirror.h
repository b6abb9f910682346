#pragma once

#include <QString>

class Log;
class ShopDefinitions;
namespace db {
class Connection;
}
namespace json {
class Value;
}

// The current shop's products in ShopImportierteArtikel: one row per variant, keyed by the
// variant id, rewritten whenever the product comes again.
class ShopifyMirror {
public:
    ShopifyMirror(Log& log, db::Connection& erp, ShopDefinitions& shops);

    // Writes the variants of one product, all of them or none; false (logged) when the product
    // cannot be read or written.
    bool ShopifyApiProductAuswerten(const json::Value& joProduct);

private:
    Log& log_;
    db::Connection& erp_;
    ShopDefinitions& shops_;
};
