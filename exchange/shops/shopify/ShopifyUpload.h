#pragma once

#include "platform/net/HttpSession.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct AppContext;
class DataSet;
class Log;
class ShopDefinitions;
namespace db {
class Connection;
}
namespace json {
class Value;
}

// ERP articles of the export grid sent to the current Shopify shop: the product created, or
// updated when the shop's mirror already holds the article's variant, and the article's first
// picture added to its product. The article is the current row of the export dataset.
class ShopifyUpload {
public:
    ShopifyUpload(AppContext& ctx, Log& log, db::Connection& erp, ShopDefinitions& shops, DataSet& queryExportCSV);

    // Tells the person who chose the menu entry what was not uploaded; the window sets it.
    std::function<void(const QString&)> tellPerson;

    // Each gives an empty text when the shop took the article, otherwise the reason (German,
    // already logged). A failed request is logged, never raised.
    QString ShopifyApiArtikelAktualisieren(const QString& AN);
    QString ShopifyApiArtikelBildAktualisieren(const QString& AN);

    // "Artikel in shopify hochladen" and "Artikelbild in shopify hochladen": each selected
    // article in turn, the current export row when none is selected.
    void Artikelinshopifyhochladen1Click(const QStringList& selected);
    void Artikelbildinshopifyhochladen1Click(const QStringList& selected);

private:
    // A variant of the current shop's mirror: ShopArtikelnummer and ShopwareArtikelID.
    struct Link {
        QString variantId;
        QString productId;
    };
    using Upload = QString (ShopifyUpload::*)(const QString&);

    void eachArticle(const QStringList& selected, Upload upload);
    // What both uploads share: the kind check, the first log line, and a failure of `work`
    // logged and given as the refusal.
    QString checked(const QString& AN, const std::function<QString()>& work);
    QString refused(const QString& AN, const QString& reason) const;
    std::vector<Link> mirrorLinks(const QString& AN) const;
    QString tags() const;
    json::Value productBody(const std::optional<Link>& link) const;
    // Sends a body below the shop address and logs the address and the answer; the answer's
    // JSON, if it is JSON.
    std::optional<json::Value> send(http::Method method, const QString& path, const json::Value& body);

    AppContext& ctx_;
    Log& log_;
    db::Connection& erp_;
    ShopDefinitions& shops_;
    DataSet& export_;
    // The shop's one connection while a menu entry runs.
    std::optional<http::Session> session_;
    bool uploading_ = false;
};
