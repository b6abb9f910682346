/*
 * Imports OXID orders through the bridge script with SQL statements sent by GET. importOXID clears
 * old answer copies and the grid, reads the country table, then the order lines after the resume
 * number, and runs importOrder for each order inside webapi::importOrder. importOrder fetches that
 * order's articles, skips bundle lines and article keys already stored, and writes new rows built
 * on the shared values from orderValues. The resume number stored at the end is the last order
 * read whole before the first order that failed.
 */
#include "exchange/shops/oxid/OxidImport.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"
#include "exchange/bridge/BridgeAnswer.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "platform/text/Text.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <stdexcept>

namespace oxid {
namespace {

// Positions of the order line.
enum OrderColumn { kKey = 0, kDate = 3, kNumber = 4, kBillingStreet = 9, kBillingCountry = 14, kDeliveryStreet = 23,
                   // kOrderColumns and kArticleColumns are the column counts passed to readText;
                   // the other values index fields of a line.
                   kDeliveryCountry = 27, kOrderColumns = 73 };
// Positions of the article line.
enum ArticleColumn { kArticleKey = 0, kAmount = 2, kArtNum = 4, kDescription = 6, kVat = 11, kPrice = 14,
                     kBundle = 43, kArticleColumns = 44 };

enum class Take { Text, Trimmed, Number };

struct FieldRule {
    int position;
    const char* column;
    Take take = Take::Text;
};

// Fields copied from the order line to one column each; street, country and date are built in
// orderValues.
const FieldRule kOrderFields[] = {
    {5, "ShopFirma"},          {6, "ShopEmail"},          {7, "ShopVorname"},
    {8, "ShopNachname"},       {11, "ShopAdresszeile2"},  {12, "ShopUstAusnahme"},
    {13, "ShopOrt"},           {16, "ShopPostleitzahl", Take::Trimmed},
    {17, "ShopTelefon"},       {20, "ShopLieferFirma"},   {21, "ShopLieferVorname"},
    {22, "ShopLieferNachname"}, {25, "ShopLieferAdresszeile2"}, {26, "ShopLieferOrt"},
    {29, "ShopLieferPLZ"},     {30, "ShopTelefonAlternativ"}, {34, "ShopZahlungArt"},
    {37, "ShopAuftragsSumme", Take::Number}, {42, "ShopGesamtVersandkosten", Take::Number},
    {58, "ShopBemerkung"},     {60, "ShopWaehrung"},      {72, "ShopVersandart"},
};

// Billing columns copied to the delivery columns when the order has no delivery address.
const std::pair<const char*, const char*> kDeliveryFallback[] = {
    {"ShopFirma", "ShopLieferFirma"},         {"ShopNachname", "ShopLieferNachname"},
    {"ShopVorname", "ShopLieferVorname"},     {"ShopAdresszeile2", "ShopLieferAdresszeile2"},
    {"ShopAdresszeile3", "ShopLieferAdresszeile3"}, {"ShopStrasse", "ShopLieferStrasse"},
    {"ShopPostleitzahl", "ShopLieferPLZ"},    {"ShopOrt", "ShopLieferOrt"},
    {"ShopLand", "ShopLieferLand"},           {"ShopLaenderkuerzel", "ShopLieferLaenderkuerzel"},
};

QString lit(const char* s)
{
    return QString::fromUtf8(s);
}

// The shop's record keys: letters, digits and the dot of its older keys. A key goes into a
// file name and a statement.
const QString& checkedKey(const QString& key)
{
    // Up to 50 letters, digits or dots; anything else, the empty key included, raises UnsafeId
    // before the key reaches the file name or the statement.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9.]{1,50}$"));
    if (!form.match(key).hasMatch())
        throw webapi::UnsafeId(key);
    return key;
}

QString sqlLiteral(const QString& text)
{
    // Each apostrophe is doubled and the text quoted, e.g. ab'c becomes 'ab''c'.
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

} // namespace

void OxidImport::importOXID()
{
    const QString shop = shops_.currentShop();
    log_.writelogentry(QStringLiteral("Starte Import ") + shops_.currentKind() + QLatin1Char('/') + shop);
    // The three list copies named here are removed before new answers come in.
    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kOxid);
    for (const char* name : {"orders.csv", "orderitems.csv", "country.csv"})
        copies.removeList(lit(name));
    orders_.openForShop();
    grid_.grid().clear();
    access_ = bridge::ShopAccess::of(shops_.queryShops);
    const http::SessionScope step(client_.session(), client_.options());

    qint64 resume = 0;
    try {
        const Countries countries = loadCountries();
        const qint64 from = std::max<qint64>(0, shops_.queryShops.value(QStringLiteral("ShopAbOrderNummer")).toLongLong());
        bool held = false;
        for (const QStringList& order : loadOrders(from)) {
            // Lines with an empty key are skipped and do not touch the resume number.
            if (order.at(kKey).isEmpty())
                continue;
            const QString number = order.at(kNumber);
            log_.writelogentry(number);
            std::size_t present = 0;
            // Once an order fails, held stays true, so later orders are still imported but no
            // longer move resume; e.g. 1001 whole, 1002 failing and 1003 whole leave resume at
            // 1001, and 1002 onward is read again next time. An order with no counted article
            // leaves resume as it is.
            held = !webapi::importOrder(log_, number, [&] { present = importOrder(order, countries); }) || held;
            if (!held && present > 0)
                resume = number.toLongLong();
        }
    } catch (const db::RollbackFailed&) {
        throw;
    } catch (const std::exception& e) {
        log_.writelogentry(QStringLiteral("Import ") + shop + QStringLiteral(" abgebrochen: ") + QString::fromUtf8(e.what()));
    }
    log_.writelogentry(QStringLiteral("Import abgeschlossen für Shop ") + shop);
    shops_.storeResumeNumber(resume);
}

// Without the countries an order would lose its country names and codes, so the import
// does not go on without them.
OxidImport::Countries OxidImport::loadCountries()
{
    // readText is given four columns; the country key is field 0, the name field 2 and the code
    // field 3.
    const QByteArray answer = ask(QStringLiteral("SELECT * FROM oxcountry"), QStringLiteral("Länder"));
    webapi::AnswerCopies(ctx_.Programmpfad, webapi::kOxid).writeBytes(QStringLiteral("country.csv"), answer);
    bridge::AnswerTable lines;
    try {
        lines = bridge::readText(bridge::decodeAnswer(answer, bridge::Encoding::Detect), 4, QStringLiteral("Länder"));
    } catch (const std::exception&) {
        log_.writelogentry(QStringLiteral("Laender nicht geladen"));
        throw;
    }
    log_.writelogentry(QStringLiteral("Laender geladen"));
    Countries countries;
    for (const QStringList& line : lines.rows)
        countries.insert(line.at(0), {line.at(2), line.at(3)});
    return countries;
}

std::vector<QStringList> OxidImport::loadOrders(qint64 resume)
{
    const QByteArray answer =
        ask(QStringLiteral("SELECT * FROM oxorder WHERE OXORDERNR>") + QString::number(resume)
                + QStringLiteral(" ORDER BY OXORDERNR"),
            QStringLiteral("Orders"));
    // The apostrophes go from every line but the title line before the line is read.
    QString text = bridge::decodeAnswer(answer, bridge::Encoding::Detect);
    const qsizetype titleEnd = text.indexOf(QLatin1Char('\n'));
    if (titleEnd >= 0)
        text = text.left(titleEnd + 1) + text.mid(titleEnd + 1).remove(QLatin1Char('\''));
    webapi::AnswerCopies(ctx_.Programmpfad, webapi::kOxid).writeList(QStringLiteral("orders.csv"), text);
    std::vector<QStringList> rows = bridge::readText(text, kOrderColumns, QStringLiteral("Orders")).rows;
    log_.writelogentry(QStringLiteral("Orders geladen"));
    return rows;
}

std::size_t OxidImport::importOrder(const QStringList& order, const Countries& countries)
{
    // Number and key are checked first, since the key goes into the statement and the file name,
    // and an unfit one raises before anything is asked.
    const QString& number = webapi::checkedId(order.at(kNumber));
    const QString& key = checkedKey(order.at(kKey));
    const QString what = QStringLiteral("Artikel der Order ") + number;
    const QByteArray answer =
        ask(QStringLiteral("SELECT * FROM oxorderarticles WHERE OXORDERID=") + sqlLiteral(key), what);
    const QString fileName = QStringLiteral("orderitems") + key + QStringLiteral(".csv");
    const webapi::AnswerCopies copies(ctx_.Programmpfad, webapi::kOxid);
    copies.writeBytes(fileName, answer);
    log_.writelogentry(copies.folder() + fileName);
    const bridge::AnswerTable articles =
        bridge::readText(bridge::decodeAnswer(answer, bridge::Encoding::Detect), kArticleColumns, what);

    // All keys are looked up at once, bundle lines and empty keys included.
    QStringList ids;
    for (const QStringList& a : articles.rows)
        ids.append(a.at(kArticleKey));
    QSet<QString> known = orders_.knownShopItems(ids);
    std::vector<OrderPosition> rows;
    std::optional<OrderPosition> header;
    std::size_t present = 0;
    for (const QStringList& a : articles.rows) {
        // Bundle lines, marked "1" in field 43, and lines without a key are neither written nor
        // counted.
        if (a.at(kBundle) == QLatin1String("1") || a.at(kArticleKey).isEmpty())
            continue;
        // present also counts articles already stored, so an order stored in full still returns
        // more than zero and lets the resume number move on.
        ++present;
        if (known.contains(a.at(kArticleKey)))
            continue;
        // Inserting the key also skips a second line with the same key in this answer.
        known.insert(a.at(kArticleKey));
        if (!header)
            header = orderValues(order, countries);
        OrderPosition row = *header;
        row.insert(QStringLiteral("ShopItemID"), a.at(kArticleKey));
        row.insert(QStringLiteral("ShopArtikelnummer"), a.at(kArtNum));
        row.insert(QStringLiteral("ShopArtikelbeschreibung"), a.at(kDescription));
        row.insert(QStringLiteral("ShopAnzahl"), webapi::amount(a.at(kAmount)));
        row.insert(QStringLiteral("ShopMWSTSatz"), webapi::amount(a.at(kVat)));
        row.insert(QStringLiteral("ShopEinzelpreis"), webapi::amount(a.at(kPrice)));
        rows.push_back(std::move(row));
    }
    if (!rows.empty())
        orders_.writeOrder(rows);
    // E.g. three articles, one a bundle part and two already stored, return 2 and write nothing.
    return present;
}

OrderPosition OxidImport::orderValues(const QStringList& order, const Countries& countries) const
{
    const QString& number = order.at(kNumber);
    OrderPosition row{{QStringLiteral("OrderID"), number},
                      {QStringLiteral("ShopOrderNummer"), number},
                      {QStringLiteral("ShopOrderGUID"), order.at(kKey)}};
    for (const FieldRule& r : kOrderFields) {
        const QString& value = order.at(r.position);
        row.insert(lit(r.column), r.take == Take::Number    ? QVariant(webapi::amount(value))
                                  : r.take == Take::Trimmed ? QVariant(text::trimControls(value))
                                                            : QVariant(value));
    }
    // Joins a field and the one after it with a space, e.g. "Hauptstr" and "5" give "Hauptstr 5".
    const auto street = [&](int position) {
        return text::trimControls(order.at(position) + QLatin1Char(' ') + order.at(position + 1));
    };
    row.insert(QStringLiteral("ShopStrasse"), street(kBillingStreet));
    row.insert(QStringLiteral("ShopLieferStrasse"), street(kDeliveryStreet));
    // A country key missing from the table gives an empty name and code rather than an error.
    const auto country = [&](int position, const char* name, const char* code) {
        const auto found = countries.constFind(order.at(position));
        row.insert(lit(name), found == countries.constEnd() ? QString() : found->first);
        row.insert(lit(code), found == countries.constEnd() ? QString() : found->second);
    };
    country(kBillingCountry, "ShopLand", "ShopLaenderkuerzel");
    country(kDeliveryCountry, "ShopLieferLand", "ShopLieferLaenderkuerzel");
    const QString date = text::trimControls(order.at(kDate));
    row.insert(QStringLiteral("ShopDatum"), webapi::orderDate(date));
    row.insert(QStringLiteral("ShopUhrzeit"), webapi::orderTimeOfDay(date));
    // The fallback runs after street and countries are set, so it copies the built values; it
    // needs both delivery street and city empty, and ShopAdresszeile3, never set above, copies as
    // empty text.
    if (row.value(QStringLiteral("ShopLieferStrasse")).toString().isEmpty()
        && row.value(QStringLiteral("ShopLieferOrt")).toString().isEmpty()) {
        for (const auto& [from, to] : kDeliveryFallback)
            row.insert(lit(to), row.value(lit(from)).toString());
    }
    return row;
}

QByteArray OxidImport::ask(const QString& statement, const QString& what)
{
    QByteArray answer = client_.fetch(access_, {statement, std::nullopt}, what, bridge::Transport::Get);
    // Lets the Qt event loop handle pending events after each answer, before the next statement
    // goes out.
    QCoreApplication::processEvents();
    return answer;
}

} // namespace oxid
