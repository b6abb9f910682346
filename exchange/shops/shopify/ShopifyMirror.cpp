/*
 * Mirrors one Shopify product into ShopImportierteArtikel as one row per variant, keyed by shop
 * name and variant id. Existing rows are updated and new ones inserted. All variants are read
 * before anything is written, so a bad updated_at or a variant without an id raises before any
 * write. Every failure is logged and reported as false, except a failed rollback, which
 * propagates. The gross price uses the tax rate already stored in an existing row, and 0 for a new
 * one.
 */
#include "exchange/shops/shopify/ShopifyMirror.h"

#include "core/ErpLayout.h"
#include "core/GF.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "platform/db/Database.h"
#include "platform/text/Json.h"

#include <QDateTime>
#include <QSqlQuery>
#include <stdexcept>
#include <vector>

namespace {

const QString kTable = QStringLiteral("ShopImportierteArtikel");

QString lenient(const json::Value& object, const char* key)
{
    return webapi::readLenient(object, QString::fromLatin1(key));
}

// Cuts the text to the width the ERP layout gives for that column of ShopImportierteArtikel.
QString cut(const char* column, const QString& text)
{
    return erp::cutToWidth(kTable, QString::fromLatin1(column), text);
}

struct VariantRow {
    QString id;
    QString productId;
    double price = 0;
    double stock = 0;
    QString sku;
};

} // namespace

ShopifyMirror::ShopifyMirror(Log& log, db::Connection& erp, ShopDefinitions& shops)
    : log_(log), erp_(erp), shops_(shops)
{
}

bool ShopifyMirror::ShopifyApiProductAuswerten(const json::Value& joProduct)
{
    // The compact JSON is logged and also stored whole in ShopwareDATA.
    const QString data = joProduct.compact();
    log_.writelogentry(QStringLiteral("Auswertung Produkt"));
    log_.writelogentry(data);
    try {
        const QString updatedAt = webapi::readText(joProduct, QStringLiteral("updated_at"));
        // updated_at must parse or the whole product fails; it is stored after conversion to local
        // time.
        const QDateTime changed = QDateTime::fromString(updatedAt, Qt::ISODateWithMs);
        if (!changed.isValid())
            throw std::runtime_error(("Ungültiges Datum: " + updatedAt).toStdString());
        static const std::vector<json::Value> none;
        const json::Value* variants = joProduct.find(QStringLiteral("variants"));
        std::vector<VariantRow> rows;
        // A missing or non-array variants member yields no rows; the product then writes nothing
        // but still returns true.
        for (const json::Value& v : variants && variants->isArray() ? variants->items() : none) {
            VariantRow row{lenient(v, "id"), lenient(v, "product_id"), TGF::GetNumberFromJsonObject(v, QStringLiteral("price")),
                           TGF::GetNumberFromJsonObject(v, QStringLiteral("inventory_quantity")), lenient(v, "sku")};
            log_.writelogentry(row.id);
            // The variant id is the row's key: a variant without one cannot be kept apart.
            if (row.id.isEmpty())
                throw webapi::MissingKey(QStringLiteral("variants.id"));
            rows.push_back(std::move(row));
        }
        const QString shop = shops_.currentShop();
        // Values shared by every variant row, placed after the variant's own values in the order
        // of the SQL columns.
        const QVariantList productValues{changed.toLocalTime(), cut("ShopStatusText", lenient(joProduct, "status")),
                                         cut("ShopArtikelueberschrift", lenient(joProduct, "title")),
                                         lenient(joProduct, "body_html"), data};
        // All variant writes of the product share this transaction and take effect together at
        // commit.
        db::Transaction t(erp_);
        for (const VariantRow& row : rows) {
            // ShopArtikelnummer holds the variant id, not the sku; the sku goes into ShopifySKU.
            const QString number = cut("ShopArtikelnummer", row.id);
            QSqlQuery found = erp_.exec(QStringLiteral("SELECT ShopSteuersatz FROM ShopImportierteArtikel WHERE "
                                                       "ShopBezeichnung=? AND ShopArtikelnummer=?"),
                                        {shop, number});
            const bool exists = found.next();
            const double tax = exists ? found.value(0).toDouble() : 0.0;
            // Releases the lookup before the same connection writes the row.
            found.finish();
            // Gross price: 10.00 with a stored rate of 19 gives (19 + 100) × 10 / 100 = 11.90,
            // rounded to two places.
            const QVariantList values = QVariantList{cut("ShopwareArtikelID", row.productId), row.price, row.stock,
                                                     cut("ShopifySKU", row.sku),
                                                     TGF::roundkfm((tax + 100) * row.price / 100, -2)}
                + productValues + QVariantList{shop, number};
            if (exists)
                erp_.write(QStringLiteral("UPDATE ShopImportierteArtikel SET ShopwareArtikelID=?, ShopPrice=?, "
                                          "ShopwareStock=?, ShopifySKU=?, ShopPreisBrutto=?, ShopwareLastChange=?, "
                                          "ShopStatusText=?, ShopArtikelueberschrift=?, ShopArtikelbeschreibung=?, "
                                          "ShopwareDATA=? WHERE ShopBezeichnung=? AND ShopArtikelnummer=?"),
                           values);
            else
                erp_.write(QStringLiteral("INSERT INTO ShopImportierteArtikel (ShopwareArtikelID, ShopPrice, "
                                          "ShopwareStock, ShopifySKU, ShopPreisBrutto, ShopwareLastChange, ShopStatusText, "
                                          "ShopArtikelueberschrift, ShopArtikelbeschreibung, ShopwareDATA, "
                                          "ShopBezeichnung, ShopArtikelnummer, Loeschvormerkung, publizieren) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                           values);
        }
        t.commit();
    } catch (const db::RollbackFailed&) {
        throw;
    } catch (const std::exception& e) {
        log_.writelogentry(QStringLiteral("Fehler bei Produkt ") + lenient(joProduct, "id") + QStringLiteral(": ")
                           + QString::fromUtf8(e.what()));
        return false;
    }
    log_.writelogentry(QStringLiteral("Auswertung Produkt abgeschlossen"));
    return true;
}
