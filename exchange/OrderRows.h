#pragma once

#include "platform/db/DataSet.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <optional>
#include <vector>

class TDM2;
class TGF;
class ShopDefinitions;

// One position of an order for the writer: column name -> value.
using OrderPosition = QVariantMap;

// What the review page shows of the current order row.
struct ReviewRow {
    bool sameAddress = false;
    QString anschriftErp;      // "Anschrift (Velmo)"
    QString lieferanschriftErp; // "Liefer-Anschrift (Velmo)"
    QVariant lieferadresseIdErp;
};

// The order rows of AuftragImport: the one writer every importer uses (defaults, derived
// address texts, article match, texts cut to their widths, duplicates, one transaction per
// order), the review page and the back-fill from the ERP.
class OrderRows {
public:
    OrderRows(TDM2& dm, TGF& gf, ShopDefinitions& shops);

    DataSet querySI;

    // The current shop's rows, processed or not (before an importer writes).
    void openForShop(const QString& orderBy = QString());
    bool hasShopItem(const QString& shopItemId) const;
    bool hasOrder(const QString& orderId) const;
    // Appends every position of one order in one transaction: all rows or none.
    void writeOrder(const std::vector<OrderPosition>& positions);
    // Every column of the current shop's first row of an order, ID included; none when the
    // shop has no row of it.
    std::optional<OrderPosition> firstRowOfOrder(const QString& orderId) const;
    // Writes the values over the row with that ID (the before-post rules run), in one
    // transaction: all values or none.
    void updateOrderRow(const QString& id, const OrderPosition& values);

    void querySINewRecord();
    void querySIBeforePost();
    void kundenanschriftbilden();
    void lieferanschriftbilden();

    // The review page's view of the current shop's rows (errors leave it closed).
    void reviewView(bool auchVerarbeitete);
    // Review page refresh for the current row; nothing when it has no OrderID.
    std::optional<ReviewRow> wwDBGrid3RowChanged();
    void MenuItem3Click();
    void MenuItem4Click();

    // The three statements that bring taken-over rows up to date from the ERP.
    void backFill();

private:
    struct Address {
        QString vorname, nachname, firma, zeile2, zeile3, strasse, plz, ort, land, laenderkuerzel;
    };
    QString anschriftblock(const Address& a) const;
    QString landFor(const QString& kuerzel);
    bool articleExists(const QString& artikelnummer) const;
    void matchArticle(const QString& candidate);
    void collectKeys();

    TDM2& dm_;
    TGF& gf_;
    ShopDefinitions& shops_;
    std::optional<QHash<QString, QString>> laender_;
    QSet<QString> shopItems_;
    QSet<QString> orders_;
};
