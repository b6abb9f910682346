#pragma once

#include "platform/db/DataSet.h"

#include <QString>
#include <QVariant>

struct AppContext;
class Log;
class TGF;

// The shop definitions: the shop dataset, whose current row is the shop every page, import
// and export works on, its new-row defaults, the further settings stored before each save,
// and the view refresh that follows the current shop.
class ShopDefinitions {
public:
    ShopDefinitions(AppContext& ctx, Log& log, db::Connection& erp, TGF& gf);

    DataSet queryShops;
    DataSet queryShopZB;

    // Paths of the current shop, set by the view refresh.
    QString ShopDateiname;
    QString Exportpfad;
    QString GrdDatei;

    // Opens the shop dataset; the first shop becomes current.
    void open();
    void close();

    QString currentShop() const;
    QString currentKind() const;

    // Stores a new resume number ShopAbOrderNummer of the current shop (nothing for 0 or less)
    // and logs the text ("AbOrderNo gesetzt auf: ") with the stored value.
    void storeResumeNumber(qint64 value, const QString& logText = QStringLiteral("AbOrderNo gesetzt auf: "));
    // The ERP payment terms that queryShopZB, while open, gives this payment kind (exact
    // match); invalid when it has none.
    QVariant paymentTerms(const QString& zahlungArt) const;

    void queryShopsNewRecord();
    void queryShopsBeforePost();
    void queryShopsBeforeClose();

    // Steps of the view refresh for the current shop: further settings, paths and export
    // folder, the payment-method mapping.
    void refreshSettingsAndPaths();
    void keepPaymentMethods();

    // "Mein Shop 1.0" -> "MeinShop10"; only characters that are safe in a file name remain.
    static QString dateinameFor(const QString& shopBezeichnung);

private:
    // A shop needs a name that no other shop has; throws RecordRefused.
    void checkShopBezeichnung(const QString& name) const;

    AppContext& ctx_;
    Log& log_;
    db::Connection& erp_;
    TGF& gf_;
};
