/*
 * Manages the shop settings dataset queryShops, whose current row is the shop everything else
 * works on, and queryShopZB, which maps each shop's payment kinds to ERP payment terms. New shop
 * rows get defaults. Before each save, the name is checked for uniqueness and the further settings
 * from the shared TGF record are written into Sonstige_Einstellungen. refreshSettingsAndPaths
 * loads those settings back and derives the file name and export paths. keepPaymentMethods adds a
 * mapping row for each payment kind the imported orders use that has none yet.
 */
#include "exchange/ShopDefinitions.h"

#include "core/AppContext.h"
#include "core/ErpLayout.h"
#include "core/GF.h"
#include "core/Log.h"
#include "platform/Files.h"

#include <QSet>
#include <QSqlQuery>

namespace {

const QString kShopTable = QString::fromLatin1(erp::table::AuftragImportShopEinstellungen);

// Payment methods compare as the ERP's key does: letter case and trailing blanks ignored.
QString paymentKey(const QString& method)
{
    // Only trailing blanks are removed, so "PayPal  " and "paypal" give the same key while "
    // PayPal" does not.
    QString s = method;
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s.toCaseFolded();
}

} // namespace

ShopDefinitions::ShopDefinitions(AppContext& ctx, Log& log, db::Connection& erp, TGF& gf)
    : ctx_(ctx), log_(log), erp_(erp), gf_(gf)
{
    // Shop rows are saved keyed by their name; the ShopZB mapping below is keyed by shop and
    // payment kind together.
    queryShops.setUpdateTable(kShopTable, {QStringLiteral("ShopBezeichnung")});
    queryShops.setTextWidths([this](const QString& column) { return erp::textWidth(erp_, kShopTable, column); });
    queryShops.onNewRecord = [this] { queryShopsNewRecord(); };
    queryShops.beforePost = [this] { queryShopsBeforePost(); };
    queryShops.beforeClose = [this] { queryShopsBeforeClose(); };
    queryShopZB.setUpdateTable(QString::fromLatin1(erp::table::ShopZB),
                               {QStringLiteral("ShopBezeichnung"), QStringLiteral("ShopZahlungArt")});
    queryShopZB.setTextWidths([this](const QString& column) {
        return erp::textWidth(erp_, QString::fromLatin1(erp::table::ShopZB), column);
    });
}

void ShopDefinitions::open()
{
    queryShops.open(erp_, QStringLiteral("SELECT * FROM AuftragImportShopEinstellungen"));
}

void ShopDefinitions::close()
{
    queryShops.close();
    queryShopZB.close();
}

QString ShopDefinitions::currentShop() const
{
    // Empty when the dataset is closed or has no current row, so callers get no shop rather than
    // an error.
    return queryShops.isOpen() && queryShops.currentRow() >= 0 ? queryShops.text(QStringLiteral("ShopBezeichnung"))
                                                                : QString();
}

QString ShopDefinitions::currentKind() const
{
    return queryShops.isOpen() && queryShops.currentRow() >= 0 ? queryShops.text(QStringLiteral("ShopArt")) : QString();
}

void ShopDefinitions::storeResumeNumber(qint64 value, const QString& logText)
{
    // Zero or negative values leave the stored number unchanged and write no log entry.
    if (value <= 0)
        return;
    queryShops.setValue(QStringLiteral("ShopAbOrderNummer"), value);
    queryShops.post();
    // The logged value is read back from the dataset after posting, so it shows the number as
    // stored.
    log_.writelogentry(logText + queryShops.text(QStringLiteral("ShopAbOrderNummer")));
}

QVariant ShopDefinitions::paymentTerms(const QString& zahlungArt) const
{
    if (zahlungArt.isEmpty() || !queryShopZB.isOpen())
        return {};
    const int art = queryShopZB.fieldIndex(QStringLiteral("ShopZahlungArt"));
    const int velmo = queryShopZB.fieldIndex(QStringLiteral("VelmoZB"));
    // Scans by model index, so the current row of queryShopZB does not move; the first exact match
    // wins, e.g. "Vorkasse" does not match "vorkasse".
    for (int r = 0; r < queryShopZB.recordCount(); ++r) {
        if (queryShopZB.data(queryShopZB.index(r, art), Qt::EditRole).toString() == zahlungArt)
            return queryShopZB.data(queryShopZB.index(r, velmo), Qt::EditRole);
    }
    return {};
}

void ShopDefinitions::queryShopsNewRecord()
{
    const struct {
        const char* field;
        QVariant value;
    } defaults[] = {
        {"ShopAbOrderNummer", 0},
        {"ShopTabellenPraefix", QString(QLatin1String(""))},
        {"ShopTabelleOrders", QStringLiteral("orders")},
        {"ShopTabelleOrdersPrducts", QStringLiteral("orders_products")},
        {"ShopTabelleOrdersTotal", QStringLiteral("orders_total")},
        {"ShopTabelleOrdersProductsAttributes", QStringLiteral("orders_products_attributes")},
        {"ShopDomain", QStringLiteral("www.mein-shop.de")},
        {"ShopScriptPfad", QStringLiteral("/zezezudivuvA5.php")},
        // Bit columns read back as 0/1; the bound check boxes compare with that.
        {"ShopV3", 1},
        {"ShopABverwenden", 1},
        {"Artikelexport_aktiv", 0},
        {"FTP_aktiv", 0},
        {"FTP_Port", 0},
        {"FTP_SSL", 0},
        {"FTP_Passiv", 0},
        {"FTP_Binary", 0},
        {"DefaultZahlungsbedingung", 0},
        {"BonusArtikelnummer", QStringLiteral("0")},
        {"RabattArtikelnummer", QStringLiteral("0")},
        {"NachnahmeArtikelnummer", QStringLiteral("0")},
        {"GesamtRabattArtikelnummer", QStringLiteral("0")},
        {"AlterspruefungArtikelnummer", QStringLiteral("0")},
        {"ZuweisungKontaktgruppe", QStringLiteral("[-]")},
        {"ArtikelAPIAusfuehren", 0},
        {"RechnungenHochladen", 0},
        {"RechnungTypeID", 0},
    };
    // Every default is written on each new row; the user then edits from there.
    for (const auto& d : defaults)
        queryShops.setValue(QString::fromLatin1(d.field), d.value);
}

void ShopDefinitions::checkShopBezeichnung(const QString& name) const
{
    // Blanks at the end do not count, as in the ERP's comparison.
    if (name.trimmed().isEmpty())
        throw RecordRefused("Das Feld ShopBezeichnung darf nicht leer sein.");
    const QVariant stored = queryShops.oldValue(QStringLiteral("ShopBezeichnung"));
    QString sql = QStringLiteral("SELECT COUNT(*) FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung = ?");
    QVariantList params{name};
    // For a stored row, its own saved name is left out of the count, so saving a shop without
    // renaming it finds no clash, while renaming "A" to an existing "B" counts 1 and is refused.
    if (!stored.isNull()) {
        sql += QStringLiteral(" AND NOT ShopBezeichnung = ?");
        params.append(stored);
    }
    if (erp_.scalar(sql, params).toInt() > 0)
        throw RecordRefused((QStringLiteral("Der Wert \u201E") + name
                             + QStringLiteral("\u201C im Feld ShopBezeichnung ist bereits vergeben."))
                                .toStdString());
}

void ShopDefinitions::queryShopsBeforePost()
{
    // The name is cut to the column width first, so the check sees the value that would be stored.
    const QString name = erp::cutToWidth(erp_, kShopTable, QStringLiteral("ShopBezeichnung"),
                                         queryShops.text(QStringLiteral("ShopBezeichnung")));
    checkShopBezeichnung(name);
    gf_.RSE.ShopBezeichnung = name;
    // The further settings are copied from RSE into RSELIST and stored as text, with the shop name
    // set to the checked value.
    gf_.RSELISTfromRECORD();
    queryShops.setValue(QStringLiteral("Sonstige_Einstellungen"), gf_.RSELIST.text());
}

void ShopDefinitions::queryShopsBeforeClose()
{
    try {
        queryShops.post();
    } catch (const std::exception&) {
        // A pending edit that cannot be saved at close is dropped.
        queryShops.cancel();
    }
}

QString ShopDefinitions::dateinameFor(const QString& shopBezeichnung)
{
    QString out;
    for (const QChar c : shopBezeichnung) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))
            out.append(c);
    }
    return out;
}

void ShopDefinitions::refreshSettingsAndPaths()
{
    // With no current row, the settings are read from empty text.
    gf_.RSELIST = Wertliste::fromText(queryShops.currentRow() >= 0
                                          ? queryShops.text(QStringLiteral("Sonstige_Einstellungen"))
                                          : QString());
    gf_.RSELISTtoRECORD();
    ShopDateiname = dateinameFor(currentShop());
    // An empty file name leaves the export path at the base folder, with no extra slash; e.g.
    // "Shop1" gives the base plus "Shop1/", and GrdDatei becomes that path plus "Shop1.GRD".
    Exportpfad = ctx_.ExportShopArtikelpfad + ShopDateiname + (ShopDateiname.isEmpty() ? QString() : QStringLiteral("/"));
    files::ensureFolder(Exportpfad);
    GrdDatei = Exportpfad + ShopDateiname + QStringLiteral(".GRD");
}

void ShopDefinitions::keepPaymentMethods()
{
    const QString shop = currentShop();
    queryShopZB.open(erp_, QStringLiteral("SELECT * FROM ShopZB WHERE ShopBezeichnung=?"), {shop});
    QSet<QString> mapped;
    // The existing mappings are collected by payment key, so case and trailing blanks do not cause
    // duplicates.
    for (int i = 0; i < queryShopZB.recordCount(); ++i) {
        queryShopZB.moveTo(i);
        mapped.insert(paymentKey(queryShopZB.text(QStringLiteral("ShopZahlungArt"))));
    }
    // Read whole before writing: a SQL Server connection serves one open result at a time.
    QStringList methods;
    for (QSqlQuery q = erp_.exec(QStringLiteral("SELECT ShopZahlungArt FROM AuftragImport WHERE ShopBezeichnung=? "
                                                "AND ShopZahlungArt IS NOT NULL GROUP BY ShopZahlungArt "
                                                "ORDER BY ShopZahlungArt"),
                                 {shop});
         q.next();)
        methods.append(q.value(0).toString());
    for (const QString& method : methods) {
        // Empty kinds and kinds already mapped are skipped.
        if (method.isEmpty() || mapped.contains(paymentKey(method)))
            continue;
        queryShopZB.append();
        queryShopZB.setValue(QStringLiteral("ShopBezeichnung"), shop);
        queryShopZB.setValue(QStringLiteral("ShopZahlungArt"), method);
        // A new kind starts unmapped, with terms 0 and no transaction id, until someone sets it.
        queryShopZB.setValue(QStringLiteral("VelmoZB"), 0);
        queryShopZB.setValue(QStringLiteral("MitTransaktionsId"), false);
        queryShopZB.post();
        // Adding the key at once means that "Vorkasse" and "vorkasse " found together in the
        // orders create only one row, for the one that comes first in the sort.
        mapped.insert(paymentKey(method));
    }
    // Leaves the mapping on its first row after the rows are added.
    queryShopZB.first();
}
