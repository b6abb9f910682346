#pragma once

#include "platform/db/DataSet.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <functional>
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
// address texts, article match, texts cut to their widths, one transaction per order), the
// duplicate look-ups every importer asks, the review page and the back-fill from the ERP.
// Nothing here holds a shop's earlier rows: an import costs what its new orders cost.
class OrderRows {
public:
    OrderRows(TDM2& dm, TGF& gf, ShopDefinitions& shops);

    DataSet querySI;

    // Before an importer writes: querySI for the current shop's new rows. It holds only the
    // rows appended since; the duplicate look-ups below ask the database about earlier ones.
    void openForShop();
    // Duplicate look-ups among the current shop's rows, processed or not, through the table's
    // indexes. The shop name compares as the ERP compares it; ids compare exactly (letter
    // case and blanks count) and an empty id is never known. Rows written a moment ago count.
    bool hasShopItem(const QString& shopItemId) const;
    bool hasOrder(const QString& orderId) const;
    // Which of these ids (ShopItemID, OrderID) the shop's rows hold, in one go.
    QSet<QString> knownShopItems(const QStringList& shopItemIds) const;
    QSet<QString> knownOrders(const QStringList& orderIds) const;
    // Appends every position of one order in one transaction: all rows or none.
    void writeOrder(const std::vector<OrderPosition>& positions);
    // Writes every position of one order in one transaction, over the shop's row with the same
    // ShopItemID (columns not given keep their values) or as a new row: all or none.
    void writeOrderOver(const std::vector<OrderPosition>& positions);
    // Every column of the current shop's first row of an order, ID included; none when the
    // shop has no row of it.
    std::optional<OrderPosition> firstRowOfOrder(const QString& orderId) const;
    // Writes the values over the row with that ID (the before-post rules run), in one
    // transaction: all values or none.
    void updateOrderRow(const QString& id, const OrderPosition& values);
    // querySI on the current shop's rows that meet `condition` (SQL with `params` bound),
    // sorted by `sortText` ("Feld1,Feld2 DESC"): a pass over the few rows due for it.
    void openShopRows(const QString& condition, const QVariantList& params, const QString& sortText);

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
    // Runs a write of querySI in one transaction; after a rollback the dataset is read again.
    void writeInTransaction(const std::function<void()>& work);
    struct Address {
        QString vorname, nachname, firma, zeile2, zeile3, strasse, plz, ort, land, laenderkuerzel;
    };
    QString anschriftblock(const Address& a) const;
    QString landFor(const QString& kuerzel);
    bool articleExists(const QString& artikelnummer) const;
    void matchArticle(const QString& candidate);
    QSet<QString> knownKeys(const char* field, const QStringList& ids) const;
    void openReview();

    TDM2& dm_;
    TGF& gf_;
    ShopDefinitions& shops_;
    std::optional<QHash<QString, QString>> laender_;
    // "auch bereits verarbeitete anzeigen" of the review page's last opening.
    bool reviewAll_ = false;
};
