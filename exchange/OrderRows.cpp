/*
 * Keeps the AuftragImport order rows for the current shop through the single dataset querySI.
 * Importers open it empty and append, or look up earlier rows by asking the database, and every
 * write goes through writeInTransaction. Each new row gets defaults from querySINewRecord, and
 * each save first passes through querySIBeforePost, which fills country names, builds the address
 * blocks and matches the article. The review page reuses the same dataset as a window over the
 * shop's rows, so opening one view closes the other. backFill copies order, delivery and shipping
 * data back from the ERP tables.
 */
#include "exchange/OrderRows.h"

#include "core/DM2.h"
#include "core/ErpLayout.h"
#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "platform/text/Text.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>

namespace {

const QString kTable = QString::fromLatin1(erp::table::AuftragImport);
const QString kCrLf = QStringLiteral("\r\n");

// True while the dataset has a pending edit or insert; the address builders write only then.
bool editing(const DataSet& ds)
{
    return ds.state() == DataSet::State::Edit || ds.state() == DataSet::State::Insert;
}

} // namespace

OrderRows::OrderRows(TDM2& dm, TGF& gf, ShopDefinitions& shops) : dm_(dm), gf_(gf), shops_(shops)
{
    // Saves go to AuftragImport keyed by ID; text widths come per column from the ERP layout of
    // that table.
    querySI.setUpdateTable(kTable, {QStringLiteral("ID")});
    querySI.setTextWidths([this](const QString& column) { return erp::textWidth(dm_.ADOConnection1, kTable, column); });
    querySI.onNewRecord = [this] { querySINewRecord(); };
    querySI.beforePost = [this] { querySIBeforePost(); };
}

void OrderRows::openForShop()
{
    // The condition is never true, so this gives the columns with no rows, and the dataset then
    // holds only what is appended.
    querySI.open(dm_.ADOConnection1, QStringLiteral("select * from AuftragImport WHERE 1=0"));
}

void OrderRows::openShopRows(const QString& condition, const QVariantList& params, const QString& sortText)
{
    // The shop name is always the first bound value, so the caller's params follow its
    // placeholders in the condition.
    querySI.open(dm_.ADOConnection1,
                 QStringLiteral("select * from AuftragImport WHERE ShopBezeichnung = ? AND (") + condition
                     + QLatin1Char(')'),
                 QVariantList{shops_.currentShop()} + params);
    querySI.setSortText(sortText);
}

QSet<QString> OrderRows::knownKeys(const char* field, const QStringList& ids) const
{
    // Asks the database which of the ids occur in the given column among the current shop's rows,
    // so no earlier rows are loaded.
    return db::existingValues(dm_.ADOConnection1, QStringLiteral("AuftragImport"), QString::fromLatin1(field), ids,
                              QStringLiteral("ShopBezeichnung = ?"), {shops_.currentShop()});
}

QSet<QString> OrderRows::knownShopItems(const QStringList& shopItemIds) const
{
    return knownKeys("ShopItemID", shopItemIds);
}

QSet<QString> OrderRows::knownOrders(const QStringList& orderIds) const
{
    return knownKeys("OrderID", orderIds);
}

bool OrderRows::hasShopItem(const QString& shopItemId) const
{
    // A one-element look-up: true once any current-shop row has this ShopItemID.
    return !knownShopItems({shopItemId}).isEmpty();
}

bool OrderRows::hasOrder(const QString& orderId) const
{
    return !knownOrders({orderId}).isEmpty();
}

void OrderRows::writeInTransaction(const std::function<void()>& work)
{
    try {
        // The caught error is rethrown after the reload, so the caller still sees the failure.
        db::inTransaction(dm_.ADOConnection1, work);
    } catch (...) {
        // Rolled back: what the writer holds in memory was never stored, so read the table again.
        querySI.cancel();
        // Reloads the dataset so it holds what the database kept after the rollback.
        querySI.refresh();
        throw;
    }
}

void OrderRows::writeOrder(const std::vector<OrderPosition>& positions)
{
    writeInTransaction([&] {
        for (const OrderPosition& position : positions) {
            // The position's values are set after append, so a column given in the position wins
            // over a new-row default.
            querySI.append();
            for (auto it = position.cbegin(); it != position.cend(); ++it)
                querySI.setValue(it.key(), it.value());
            // Each post runs the before-post rules for that position; if any post throws, the
            // transaction drops every position of the order.
            querySI.post();
        }
    });
}

void OrderRows::writeOrderOver(const std::vector<OrderPosition>& positions)
{
    // Collects all item ids first, so one query answers which already exist before the transaction
    // starts.
    QStringList itemIds;
    for (const OrderPosition& position : positions)
        itemIds.append(position.value(QStringLiteral("ShopItemID")).toString());
    const QSet<QString> known = knownShopItems(itemIds);
    writeInTransaction([&] {
        for (const OrderPosition& position : positions) {
            const QString itemId = position.value(QStringLiteral("ShopItemID")).toString();
            bool found = false;
            if (known.contains(itemId)) {
                // The writer holds no earlier rows: the row is read by its id.
                querySI.open(dm_.ADOConnection1,
                             QStringLiteral("select * from AuftragImport WHERE ShopBezeichnung = ? AND ShopItemID = ?"),
                             {shops_.currentShop(), itemId});
                // Stops at the first row whose ShopItemID reads back equal as text, the exact
                // comparison the look-up promises.
                for (int r = 0; r < querySI.recordCount() && !found; ++r) {
                    querySI.moveTo(r);
                    found = querySI.text(QStringLiteral("ShopItemID")) == itemId;
                }
            }
            // An id in the known set whose row no longer reads back equal is appended as a new
            // row.
            if (found)
                querySI.edit();
            else
                querySI.append();
            for (auto it = position.cbegin(); it != position.cend(); ++it)
                querySI.setValue(it.key(), it.value());
            querySI.post();
        }
    });
}

std::optional<OrderPosition> OrderRows::firstRowOfOrder(const QString& orderId) const
{
    // limitRows(…, 1) keeps only one row, so an order with several positions gives the first the
    // server returns.
    QSqlQuery q = dm_.ADOConnection1.exec(
        dm_.ADOConnection1.limitRows(
            QStringLiteral("SELECT * FROM AuftragImport WHERE ShopBezeichnung = ? AND OrderID = ? ORDER BY OrderID"), 1),
        {shops_.currentShop(), orderId});
    if (!q.next())
        return std::nullopt;
    OrderPosition row;
    const QSqlRecord record = q.record();
    // Copies every column by name, ID included, so the map can be changed and passed to
    // updateOrderRow.
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), q.value(i));
    return row;
}

void OrderRows::updateOrderRow(const QString& id, const OrderPosition& values)
{
    writeInTransaction([&] {
        // The writer holds no earlier rows: the row is read by its key.
        querySI.open(dm_.ADOConnection1, QStringLiteral("select * from AuftragImport WHERE ID = ?"), {id});
        // Throwing inside the transaction rolls it back, and writeInTransaction reloads querySI
        // before the error reaches the caller.
        if (querySI.isEmpty())
            throw db::DbError("Die Auftragszeile ist nicht mehr vorhanden");
        querySI.edit();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            querySI.setValue(it.key(), it.value());
        querySI.post();
    });
}

void OrderRows::querySINewRecord()
{
    // A new upper-case UUID without braces becomes the row key.
    querySI.setValue(QStringLiteral("ID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    querySI.setValue(QStringLiteral("ShopBezeichnung"), shops_.currentShop());
    // The amount, weight and price columns start at 0.0, so sums over them need no null handling.
    for (const char* f : {"ShopGesamtVersandkosten", "ShopAuftragsSumme", "ShopGesamtAnzahl", "ShopGesamtGewicht",
                          "ShopEinzelpreis", "ShopAnzahl", "ShopListingFee", "ShopCostPrice", "ShopMWSTSatz",
                          "ShopProductsAttributesPrice", "ShopGesamtBonus", "ShopGesamtZahlungsRabatt",
                          "ShopGesamtNachnahmeGeb", "ShopGesamtRabatt", "ShopGesamtAlterspruefung"})
        querySI.setValue(QString::fromLatin1(f), 0.0);
    querySI.setValue(QStringLiteral("LieferadresseID"), 0);
    querySI.setValue(QStringLiteral("ShopItemPosition"), 0);
    querySI.setValue(QStringLiteral("ShopOrderVariationID"), QStringLiteral("0"));
    // The shop's default payment terms; toInt gives 0 when the setting is empty.
    querySI.setValue(QStringLiteral("OrderVelmoZB"),
                     shops_.queryShops.value(QStringLiteral("DefaultZahlungsbedingung")).toInt());
}

QString OrderRows::landFor(const QString& kuerzel)
{
    // The country table is read once, on the first call; when a code occurs twice, the first name
    // read is kept.
    if (!laender_) {
        laender_.emplace();
        QSqlQuery q = dm_.ADOConnection1.exec(QStringLiteral("SELECT Laenderkuerzel, Land FROM Laender"));
        while (q.next())
            if (!laender_->contains(q.value(0).toString()))
                laender_->insert(q.value(0).toString(), q.value(1).toString());
    }
    // An unknown code gives an empty string, and the caller then leaves the country empty.
    return laender_->value(kuerzel);
}

void OrderRows::querySIBeforePost()
{
    // Fills a country name only when none is given and a code is, e.g. ShopLand empty and
    // ShopLaenderkuerzel "AT" gives the name stored for "AT".
    const auto fillCountry = [this](const char* landField, const char* codeField) {
        const QString land = QString::fromLatin1(landField);
        const QString code = querySI.text(QString::fromLatin1(codeField));
        if (querySI.text(land).isEmpty() && !code.isEmpty()) {
            const QString name = landFor(code);
            if (!name.isEmpty())
                querySI.setValue(land, name);
        }
    };
    // The countries are filled before the address blocks are built, so foreign blocks end with the
    // country name.
    fillCountry("ShopLand", "ShopLaenderkuerzel");
    fillCountry("ShopLieferLand", "ShopLieferLaenderkuerzel");
    kundenanschriftbilden();
    lieferanschriftbilden();
    // A failed article look-up must not stop the save, so its error is swallowed here.
    try {
        matchArticle(querySI.text(QStringLiteral("ShopArtikelnummer")));
    } catch (const std::exception&) {
        // The row is saved without the match.
    }
}

QString OrderRows::anschriftblock(const Address& a) const
{
    QString text;
    // A one-letter first name is left out, e.g. "J" gives "Miller" alone on the first line.
    if (a.vorname.size() > 1)
        text += a.vorname + QLatin1Char(' ');
    text += a.nachname + kCrLf;
    for (const QString* line : {&a.firma, &a.zeile2, &a.zeile3})
        if (!line->isEmpty())
            text += *line + kCrLf;
    text += a.strasse + kCrLf;
    // A foreign address gets the city and the country upper-cased, e.g. "12345
    // WIEN\r\nÖSTERREICH", with no line break after; a domestic one ends with the city and a line
    // break.
    if (a.laenderkuerzel != dm_.tableSysdat.Laenderkuerzel)
        text += a.plz + QLatin1Char(' ') + a.ort.toUpper() + kCrLf + a.land.toUpper();
    else
        text += a.plz + QLatin1Char(' ') + a.ort + kCrLf;
    return text;
}

void OrderRows::kundenanschriftbilden()
{
    const auto t = [this](const char* f) { return querySI.text(QString::fromLatin1(f)); };
    const QString block = anschriftblock({t("ShopVorname"), t("ShopNachname"), t("ShopFirma"), t("ShopAdresszeile2"),
                                          t("ShopAdresszeile3"), t("ShopStrasse"), t("ShopPostleitzahl"), t("ShopOrt"),
                                          t("ShopLand"), t("ShopLaenderkuerzel")});
    // The block is built in any state, but it is stored only while editing.
    if (editing(querySI))
        querySI.setValue(QStringLiteral("Kundenanschrift"), block);
}

void OrderRows::lieferanschriftbilden()
{
    const auto t = [this](const char* f) { return querySI.text(QString::fromLatin1(f)); };
    const Address a{t("ShopLieferVorname"), t("ShopLieferNachname"), t("ShopLieferFirma"), t("ShopLieferAdresszeile2"),
                    t("ShopLieferAdresszeile3"), t("ShopLieferStrasse"), t("ShopLieferPLZ"), t("ShopLieferOrt"),
                    t("ShopLieferLand"), t("ShopLieferLaenderkuerzel")};
    const QString block = anschriftblock(a);

    // LAR is cleared first, so fields of the previous address cannot carry over.
    gf_.LARleeren();
    gf_.LAR.Nachname = a.nachname;
    gf_.LAR.Vorname = a.vorname;
    if (!text::trimControls(a.firma).isEmpty()) {
        gf_.LAR.Adresszeile2 = a.firma;
        gf_.LAR.Adresszeile3 = a.zeile2;
    } else {
        gf_.LAR.Adresszeile2 = a.zeile2;
        gf_.LAR.Adresszeile3 = a.zeile3;
    }
    gf_.LAR.Strasse = a.strasse;
    gf_.LAR.Postleitzahl = a.plz;
    gf_.LAR.Ort = a.ort;
    gf_.LAR.Laenderkuerzel = a.laenderkuerzel;
    gf_.LAR.Land = a.land;
    // LAR is turned into LARLIST even when not editing, but only an edit stores its text.
    gf_.LARLISTfromRECORD();
    if (!editing(querySI))
        return;
    querySI.setValue(QStringLiteral("Lieferanschrift"), block);
    querySI.setValue(QStringLiteral("LieferanschriftDaten"), gf_.LARLIST.text());
}

// A missing article gives a null value whose text is empty, which never equals the non-empty
// number that matchArticle passes.
bool OrderRows::articleExists(const QString& artikelnummer) const
{
    const QVariant found = dm_.ADOConnection1.scalar(
        QStringLiteral("SELECT Artikelnummer from Artikel WHERE Artikelnummer=?"), {artikelnummer});
    // The server may ignore letter case; the number must match exactly.
    return found.toString() == artikelnummer;
}

void OrderRows::matchArticle(const QString& candidate)
{
    // Matching is skipped once an article number is set, when the shop gave none, when the row is
    // already taken over as an order, or when the candidate is empty.
    if (!querySI.text(QStringLiteral("Artikelnummer")).isEmpty()
        || querySI.text(QStringLiteral("ShopArtikelnummer")).isEmpty()
        || !querySI.text(QStringLiteral("ReferenzAuftrag")).isEmpty() || candidate.isEmpty())
        return;
    if (articleExists(candidate))
        querySI.setValue(QStringLiteral("Artikelnummer"), candidate);
}

void OrderRows::reviewView(bool auchVerarbeitete)
{
    reviewAll_ = auchVerarbeitete;
    // The closed state stays when the opening fails, so the page shows no stale rows.
    querySI.close();
    try {
        openReview();
    } catch (const std::exception&) {
        querySI.close();
    }
}

// A window over the rows: the page reads the rows a person looks at, sorted by the database.
void OrderRows::openReview()
{
    QString where = QStringLiteral("ShopBezeichnung = ?");
    // Without the flag, only rows not yet taken over (ReferenzAuftrag null) are shown.
    if (!reviewAll_)
        where += QStringLiteral(" AND ReferenzAuftrag is null");
    querySI.openWindow(dm_.ADOConnection1, where, {shops_.currentShop()}, QStringLiteral("OrderID"));
    querySI.first();
}

std::optional<ReviewRow> OrderRows::wwDBGrid3RowChanged()
{
    if (!querySI.isOpen() || querySI.currentRow() < 0 || querySI.text(QStringLiteral("OrderID")).isEmpty())
        return std::nullopt;
    if (querySI.text(QStringLiteral("Kundenanschrift")).isEmpty()) {
        // The edit begun here stays open, and matchAndPost below posts it because the dataset is
        // then editing; a failed match cancels the address too.
        querySI.edit();
        kundenanschriftbilden();
    }
    ReviewRow row;
    row.sameAddress = querySI.text(QStringLiteral("Lieferanschrift")) == querySI.text(QStringLiteral("Kundenanschrift"));
    QSqlQuery kd = dm_.ADOConnection1.exec(
        QStringLiteral("Select AdresseBild, LieferadresseID, Lieferanschrift from Adressen WHERE Kundennummer=?"),
        {querySI.text(QStringLiteral("Kundennummer"))});
    // No matching customer leaves the ERP fields of the row empty.
    if (kd.next()) {
        row.anschriftErp = kd.value(0).toString();
        row.lieferadresseIdErp = kd.value(1);
        row.lieferanschriftErp = kd.value(2).toString();
    }
    const QString shopNummer = querySI.text(QStringLiteral("ShopArtikelnummer"));
    const QString praefix = shops_.queryShops.text(QStringLiteral("Artikelnummerpraefix"));
    const auto matchAndPost = [this](const QString& candidate) {
        try {
            const bool wasEditing = editing(querySI);
            const QString before = querySI.text(QStringLiteral("Artikelnummer"));
            matchArticle(candidate);
            // It posts only when there is something to save: an open edit or a newly set article
            // number.
            if (wasEditing || querySI.text(QStringLiteral("Artikelnummer")) != before)
                querySI.post();
        } catch (const std::exception&) {
            querySI.cancel();
        }
    };
    matchAndPost(shopNummer);
    // A second try without the prefix runs only if the first set nothing, since matchArticle
    // returns early once Artikelnummer is filled; e.g. prefix "AB-" makes "AB-100" into "100".
    if (!praefix.isEmpty()) {
        QString candidate = shopNummer;
        // Only the first occurrence is removed, wherever it stands in the number.
        const qsizetype at = candidate.indexOf(praefix);
        if (at >= 0)
            candidate.remove(at, praefix.size());
        matchAndPost(candidate);
    }
    return row;
}

void OrderRows::MenuItem3Click()
{
    querySI.close();
    // Only the current shop's rows not yet taken over are deleted; the view then reopens with the
    // last reviewAll_ setting.
    dm_.ADOConnection1.exec(
        QStringLiteral("delete from AuftragImport WHERE ShopBezeichnung = ? AND ReferenzAuftrag is null"),
        {shops_.currentShop()});
    openReview();
}

void OrderRows::MenuItem4Click()
{
    // Walks the rows the dataset holds, filling a customer number from the lower-cased shop e-mail
    // and posting each row found.
    for (int r = 0; r < querySI.recordCount(); ++r) {
        querySI.moveTo(r);
        if (!querySI.text(QStringLiteral("Kundennummer")).isEmpty())
            continue;
        const QVariant kundennummer = dm_.ADOConnection1.scalar(
            QStringLiteral("select Kundennummer from emailadressen WHERE Email=? group by Email, Kundennummer, Nachname"),
            {querySI.text(QStringLiteral("ShopEmail")).toLower()});
        // A row whose e-mail has no customer keeps its empty Kundennummer.
        if (kundennummer.isNull())
            continue;
        querySI.setValue(QStringLiteral("Kundennummer"), kundennummer.toString());
        querySI.post();
    }
    querySI.first();
}

void OrderRows::backFill()
{
    // The statements run in this order: the delivery-note reference is filled first, so the third
    // statement can join on it; none of them is limited to the current shop.
    dm_.ADOConnection1.exec(QStringLiteral(
        "UPDATE AuftragImport SET ReferenzLieferschein = Auftrag.ReferenzLieferschein FROM Auftrag "
        "WHERE AuftragImport.ReferenzAuftrag = Auftrag.Nummerkomplett AND AuftragImport.ReferenzLieferschein IS NULL"));
    // Unlike the first statement, this one overwrites the payment terms of every taken-over row,
    // not only empty ones.
    dm_.ADOConnection1.exec(QStringLiteral(
        "UPDATE AuftragImport SET OrderVelmoZB = Auftrag.Zahlungsbedingung FROM Auftrag "
        "WHERE AuftragImport.ReferenzAuftrag = Auftrag.Nummerkomplett"));
    dm_.ADOConnection1.exec(QStringLiteral(
        "UPDATE AuftragImport SET Lieferversand = Lieferschein.Versanddatum, Paketdienst = Lieferschein.Paketdienst, "
        "Paketnummer = Lieferschein.Paketnummer FROM Lieferschein "
        "WHERE AuftragImport.ReferenzLieferschein = Lieferschein.Nummerkomplett"));
}
