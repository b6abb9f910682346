/*
 * Copies the rows of the column assignment grid into five staging tables and then joins those
 * tables into orders for the shop. Each stage call reads the grid's row range, builds one row per
 * OrderID cell from a table of cell rules, and inserts it through a per-table cached INSERT.
 * importtempInTabelle then reads all five tables whole, groups them by OrderID, and writes one
 * position per staged product through OrderRows, skipping orders already known. Because the
 * staging tables are read whole, clear has to run before a new batch is staged. The
 * ShopCustomersStatus flag that the join reads comes from the most recent stage call.
 */
#include "exchange/bridge/Staging.h"

#include "core/ErpLayout.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/bridge/BridgeAnswer.h"
#include "exchange/WebApi.h"
#include "exchange/grid/ColumnAssignment.h"
#include "exchange/grid/GridConverters.h"
#include "exchange/grid/AssignmentGrid.h"
#include "platform/db/Database.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/Text.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bridge {

// How applyRule turns one grid cell into a staging column; n in CellRule is the character limit
// for the rules that cut.
enum class Rule {
    Trim,      // first n characters, then blanks and control characters off both ends
    Number,    // the grid's number reading
    Date,      // the grid's date reading
    Time,      // trim n, read as a time of day
    DateTime,  // date and time of one cell into ShopDatum and ShopUhrzeit
    Append,    // the column's value so far, a blank and trim n
    Email,     // first n, lower case, trimmed
    NonEmpty,  // trim n, only when that is not empty
    Options,   // option values with their HTML line breaks made plain
};

// target names the grid column the cell is read from, and column names the staging column that is
// written. The two differ where a house number is appended to the street, or where the grid's
// ShopOrderNummer is staged as ShopOrderProductsID.
struct CellRule {
    const char* target;
    const char* column;
    Rule rule;
    int n = 0;
};

namespace {

// A column name as text, made once: staging asks for the names at every cell.
const QString& lit(const char* s)
{
    // The transparent hash and equal_to<> let find take a string_view, so a lookup builds no
    // std::string; only the first sight of a name allocates.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
    };
    // It is thread_local, so the cache needs no lock. The returned reference stays valid because
    // an unordered_map does not move its elements when it rehashes.
    thread_local std::unordered_map<std::string, QString, Hash, std::equal_to<>> made;
    const std::string_view name(s);
    auto it = made.find(name);
    if (it == made.end())
        it = made.emplace(std::string(name), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))).first;
    return it->second;
}

// TempShopOrders; a later rule that writes the same column wins.
const std::vector<CellRule> kOrderRules = [] {
    // Order matters because a later rule overwrites. When the grid assigns ShopDatumUhrzeit and
    // that cell reads, it replaces the separate date and time.
    std::vector<CellRule> r{{"ShopDatum", "ShopDatum", Rule::Date}, {"ShopUhrzeit", "ShopUhrzeit", Rule::Time, 8},
                        {"ShopDatumUhrzeit", "ShopDatum", Rule::DateTime}};
    const auto trim40 = [&r](std::initializer_list<const char*> names) {
        for (const char* n : names)
            r.push_back({n, n, Rule::Trim, 40});
    };
    trim40({"ShopNachname", "ShopVorname", "ShopFirma", "ShopAdresszeile2", "ShopAdresszeile3", "ShopStrasse"});
    // Append reads ShopStrasse as its Trim rule above has just set it, so this rule must come
    // after it: e.g. street "Hauptstr." and house number "12" give "Hauptstr. 12".
    r.push_back({"ShopHausnummer", "ShopStrasse", Rule::Append, 40});
    r.push_back({"ShopPostleitzahl", "ShopPostleitzahl", Rule::Trim, 6});
    trim40({"ShopOrt", "ShopLand", "ShopLieferNachname", "ShopLieferVorname", "ShopLieferFirma",
            "ShopLieferAdresszeile2", "ShopLieferAdresszeile3", "ShopLieferStrasse"});
    r.push_back({"ShopLieferHausnummer", "ShopLieferStrasse", Rule::Append, 40});
    r.push_back({"ShopLieferPLZ", "ShopLieferPLZ", Rule::Trim, 6});
    trim40({"ShopLieferOrt", "ShopLieferLand"});
    r.insert(r.end(), {{"ShopEmail", "ShopEmail", Rule::Email, 50},
                       {"ShopTelefon", "ShopTelefon", Rule::Trim, 25},
                       {"ShopTelefonAlternativ", "ShopTelefonAlternativ", Rule::Trim, 50},
                       {"ShopSpecialNotes", "ShopSpecialNotes", Rule::Trim, 250},
                       {"ShopBemerkung", "ShopBemerkung", Rule::Trim, 250},
                       {"ShopUstAusnahme", "ShopUstAusnahme", Rule::Trim, 25},
                       {"ShopGesamtVersandkosten", "ShopGesamtVersandkosten", Rule::Number},
                       {"ShopAuftragsSumme", "ShopAuftragsSumme", Rule::Number},
                       {"ShopGesamtAnzahl", "ShopGesamtAnzahl", Rule::Number},
                       {"ShopVersandart", "ShopVersandart", Rule::Trim, 100},
                       {"ShopVersandMethode", "ShopVersandMethode", Rule::Trim, 100},
                       {"ShopGesamtGewicht", "ShopGesamtGewicht", Rule::Number},
                       {"ShopZusatzBemerkung", "ShopZusatzBemerkung", Rule::Trim, 250},
                       {"ShopWaehrung", "ShopWaehrung", Rule::Trim, 3},
                       {"ShopCustomersStatus", "ShopCustomersStatus", Rule::Trim, 3}});
    trim40({"ShopSuburb", "ShopLieferSuburb", "ShopBillingNachname", "ShopBillingVorname", "ShopBillingFirma",
            "ShopBillingAdresszeile2", "ShopBillingAdresszeile3", "ShopBillingStrasse"});
    r.push_back({"ShopBillingHausnummer", "ShopBillingStrasse", Rule::Append, 40});
    trim40({"ShopBillingPLZ", "ShopBillingOrt", "ShopBillingLand", "ShopBillingSuburb"});
    // Both rules write ShopZahlungArt. A non-empty gambio_hub_module_title cell, applied second,
    // replaces the payment kind; an empty one leaves it.
    r.push_back({"ShopZahlungsArt", "ShopZahlungArt", Rule::Trim, 40});
    r.push_back({"gambio_hub_module_title", "ShopZahlungArt", Rule::NonEmpty, 40});
    return r;
}();

// The grid's ShopOrderNummer is staged as ShopOrderProductsID, the key importtempInTabelle uses to
// find a position's attribute row.
const std::vector<CellRule> kProductRules = {
    {"ShopArtikelnummer", "ShopArtikelnummer", Rule::Trim, 25},
    {"ShopAnzahl", "ShopAnzahl", Rule::Number},
    {"ShopEinzelpreis", "ShopEinzelpreis", Rule::Number},
    {"ShopArtikelbeschreibung", "ShopArtikelbeschreibung", Rule::Trim, 250},
    {"ShopMWSTSatz", "ShopMWSTSatz", Rule::Number},
    {"ShopOrderNummer", "ShopOrderProductsID", Rule::Trim, 25},
};

const std::vector<CellRule> kTotalRules = {
    {"TotalTitle", "TotalTitle", Rule::Trim, 75},
    {"TotalValue", "TotalValue", Rule::Number},
    {"TotalClass", "TotalClass", Rule::Trim, 75},
};

// The cells are read under their Shop grid names but staged under the names userInfos later reads,
// such as AdressTyp, Nachname and Telefon1.
const std::vector<CellRule> kUserInfoRules = {
    {"ShopAdressTyp", "AdressTyp", Rule::Trim, 15},       {"ShopFirma", "ShopFirma", Rule::Trim, 40},
    {"ShopNachname", "Nachname", Rule::Trim, 40},         {"ShopVorname", "Vorname", Rule::Trim, 40},
    {"ShopTelefon", "Telefon1", Rule::Trim, 25},          {"ShopTelefonAlternativ", "Telefon2", Rule::Trim, 25},
    {"ShopTelefax", "Telefax", Rule::Trim, 25},           {"ShopStrasse", "Strasse", Rule::Trim, 40},
    {"ShopAdresszeile3", "Adresszeile3", Rule::Trim, 40}, {"ShopOrt", "Ort", Rule::Trim, 40},
    {"ShopCountryID", "CountryID", Rule::Trim, 10},       {"ShopPostleitzahl", "Postleitzahl", Rule::Trim, 6},
    {"ShopEmail", "Email", Rule::Trim, 50},
};

const std::vector<CellRule> kAttributeRules = {
    {"ShopOrderNummer", "ShopOrderProductsID", Rule::Trim, 25},
    {"ShopProductsOptions", "ShopProductsOptions", Rule::Trim, 100},
    {"ShopProductsOptionsValues", "ShopProductsOptionsValues", Rule::Options},
    {"ShopProductsOptionsPrice", "ShopProductsOptionsPrice", Rule::Number},
};

// The cut comes before the trim, so leading blanks count against n: "  abc" with n = 3 becomes "
// a", then "a".
QString trimmed(const QString& cell, int n)
{
    return text::trimControls(cell.left(n));
}

QString plainOptions(QString v)
{
    // "<br/><i>" is handled before plain "<br/>", which would otherwise leave "<i>" behind a line
    // break: "Farbe<br/><i>rot</i>" becomes "Farbe rot".
    v.replace(QStringLiteral("<br/><i>"), QStringLiteral(" "));
    v.remove(QStringLiteral("</i>"));
    v.replace(QStringLiteral("<br/>"), QStringLiteral("\r\n"));
    v.replace(QStringLiteral("<br />"), QStringLiteral("\r\n"));
    return text::trimControls(v);
}

// "2024-03-05 14:30:00" and the like: the date from fixed places, the time from the end.
// A piece that does not read leaves what was set before it.
void readDateAndTime(const QString& cell, QVariantMap& row)
{
    QString text = text::trimControls(cell);
    // Dashes become slashes, so both the German reading and the fixed-place fallback see a single
    // separator.
    text.replace(QLatin1Char('-'), QLatin1Char('/'));
    if (const auto t = german::strToDateTime(text)) {
        row.insert(lit("ShopDatum"), QDateTime(t->date(), QTime(0, 0)));
        row.insert(lit("ShopUhrzeit"), t->time());
        return;
    }
    const QString head = text.left(10);
    // The fallback takes only year-first text, where the first slash sits at index 4, as in
    // "2024/03/05".
    if (head.indexOf(QLatin1Char('/')) != 4)
        return;
    // The year comes from places 0–3, the month from 5–6 and the day from 8–9: "2024/03/05" gives
    // 5 March 2024.
    const QDate d(head.mid(0, 4).toInt(), head.mid(5, 2).toInt(), head.mid(8, 2).toInt());
    if (!d.isValid())
        return;
    row.insert(lit("ShopDatum"), QDateTime(d, QTime(0, 0)));
    // The time is read from the last eight characters, so "2024/03/05 14:30:00" gives 14:30:00; a
    // cell holding only a date fails here and leaves ShopUhrzeit as it was.
    const QTime t = QTime::fromString(text.right(8), QStringLiteral("hh:mm:ss"));
    if (t.isValid())
        row.insert(lit("ShopUhrzeit"), t);
}

// Writes the result of rule r for one cell into row, which stage has filled beforehand with the
// defaults and the OrderID. An unreadable Date cell raises from feldindatum, and the exception
// leaves the whole stage call; rows already inserted stay in place.
void applyRule(const CellRule& r, const QString& cell, QVariantMap& row)
{
    const QString column = lit(r.column);
    switch (r.rule) {
    case Rule::Trim:
        row.insert(column, trimmed(cell, r.n));
        break;
    case Rule::Number:
        row.insert(column, feldinfloat(cell));
        break;
    case Rule::Date:
        row.insert(column, QDateTime(feldindatum(cell), QTime(0, 0)));
        break;
    case Rule::Time: {
        // An unreadable time leaves the column unset, rather than staging midnight.
        const QTime t = QTime::fromString(trimmed(cell, r.n), QStringLiteral("hh:mm:ss"));
        if (t.isValid())
            row.insert(column, t);
        break;
    }
    case Rule::Append:
        row.insert(column, row.value(column).toString() + QLatin1Char(' ') + trimmed(cell, r.n));
        break;
    case Rule::Email:
        // The cell is cut to n and lower-cased before the trim.
        row.insert(column, text::trimControls(cell.left(r.n).toLower()));
        break;
    case Rule::NonEmpty:
        // A cell that trims to empty keeps whatever an earlier rule wrote to the same column.
        if (!trimmed(cell, r.n).isEmpty())
            row.insert(column, trimmed(cell, r.n));
        break;
    case Rule::Options:
        row.insert(column, plainOptions(cell));
        break;
    case Rule::DateTime:
        readDateAndTime(cell, row);
        break;
    }
}

// Defaults for the number columns, so a row whose grid lacks those columns still stages 0 instead
// of leaving them out.
QVariantMap zeros(std::initializer_list<const char*> columns)
{
    QVariantMap m;
    for (const char* c : columns)
        m.insert(lit(c), 0.0);
    return m;
}

} // namespace

Staging::Staging(Log& log, db::Connection& erp, ShopDefinitions& shops, OrderRows& orders, ColumnAssignment& grid)
    : log_(log), erp_(erp), shops_(shops), orders_(orders), grid_(grid)
{
}

void Staging::clear()
{
    // importtempInTabelle reads the staging tables whole, so rows left from an earlier batch would
    // otherwise be joined into this batch's orders.
    for (const char* table : {erp::table::TempShopOrders, erp::table::TempShopOrdersProducts,
                              erp::table::TempShopOrdersTotal, erp::table::TempShopOrdersUserInfos,
                              erp::table::TempShopOrdersProductAttributes})
        erp_.tryExec(QStringLiteral("delete from ") + lit(table));
}

// Builds one INSERT per table and caches it together with the text widths of its columns. The
// cache is rebuilt only when a row's column list differs from the previous row's for that table,
// which happens when rules such as Time, NonEmpty or DateTime skip a column.
void Staging::insert(const char* table, const QVariantMap& row)
{
    const QString name = lit(table);
    // ID comes first, matching the UUID that heads values. QVariantMap iterates its keys in sorted
    // order, so the columns and the values line up.
    QStringList columns{QStringLiteral("ID")};
    columns.reserve(row.size() + 1);
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        columns.append(it.key());
    Insert& last = inserts_[name];
    if (last.columns != columns) {
        last.columns = columns;
        last.widths.clear();
        for (const QString& c : columns)
            last.widths.push_back(erp::textWidth(erp_, name, c));
        last.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(name, columns.join(QLatin1Char(',')),
                            QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    }
    // Each staged row gets a fresh UUID, in upper case and without braces, as its ID.
    QVariantList values{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
    values.reserve(columns.size());
    std::size_t i = 1;
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++i)
        values.append(it.value().typeId() == QMetaType::QString ? text::cutToWidth(it.value().toString(), last.widths[i])
                                                                 : it.value());
    erp_.write(last.sql, values);
}

// Reads rows zeileVon through zeileBis of the grid, both ends included, into table. The OrderID
// cell is coloured red first and turns green only after its insert, so a row left red was empty,
// dropped by keep, or hit an exception.
void Staging::stage(const char* table, const std::vector<CellRule>& rules, const QVariantMap& defaults,
                    bool (*keep)(const QVariantMap&))
{
    AssignmentGrid& grid = grid_.grid();
    const ColumnTable columns = grid_.importspaltentemp();
    if (!columns.assigned(lit("OrderID")))
        throw StagingError(QStringLiteral("Das Feld OrderID muss zugewiesen sein"));
    // importtempInTabelle reads this flag, and each stage call overwrites it, so the grid of the
    // last staged table decides.
    customersStatusColumn_ = columns.assigned(lit("ShopCustomersStatus"));
    bool okFirst = false, okLast = false;
    const int first = grid.zeileVon.toInt(&okFirst);
    const int last = grid.zeileBis.toInt(&okLast);
    // A row range that is not a whole number stops staging before any row is read.
    if (!okFirst || !okLast)
        throw StagingError(QStringLiteral("Der Zeilenbereich ist keine ganze Zahl"));
    const int orderColumn = columns.column(lit("OrderID"));
    for (int r = first; r <= last; ++r) {
        grid.setColour(r, orderColumn, CellColour::Red);
        // The OrderID is cut to 30 characters; an empty cell marks a row with no order and is
        // skipped.
        const QString orderId = grid.cell(r, orderColumn).left(30);
        if (orderId.isEmpty())
            continue;
        QVariantMap row = defaults;
        row.insert(lit("OrderID"), orderId);
        for (const CellRule& rule : rules) {
            // column() greater than 0 marks a grid column assigned to the target. An unassigned
            // one leaves the staging column at its default, except Options, which stages an empty
            // string.
            const int c = columns.column(lit(rule.target));
            if (c > 0)
                applyRule(rule, grid.cell(r, c), row);
            else if (rule.rule == Rule::Options)
                row.insert(lit(rule.column), QString());
        }
        if (keep && !keep(row))
            continue;
        insert(table, row);
        grid.setColour(r, orderColumn, CellColour::Green);
    }
}

void Staging::importorderstemp()
{
    // Outside VirtueMart, an order grid that assigns OrderID but not ShopEmail is refused here.
    // Without OrderID, stage raises its own error.
    if (shops_.currentKind() != QLatin1String("VirtueMart")
        && !grid_.importspaltentemp().assigned(lit("ShopEmail")) && grid_.importspaltentemp().assigned(lit("OrderID")))
        throw StagingError(QStringLiteral("Das Feld ShopEmail muss zugewiesen sein"));
    stage(erp::table::TempShopOrders, kOrderRules,
          zeros({"ShopGesamtVersandkosten", "ShopAuftragsSumme", "ShopGesamtAnzahl", "ShopGesamtGewicht"}));
}

void Staging::importproductstemp()
{
    // A row without quantity and article number is no position.
    stage(erp::table::TempShopOrdersProducts, kProductRules, zeros({"ShopEinzelpreis", "ShopAnzahl", "ShopMWSTSatz"}),
          [](const QVariantMap& row) {
              // Quantity 0 with article "A1" is kept; quantity 0 with no article is dropped.
              return row.value(lit("ShopAnzahl")).toDouble() != 0 || !row.value(lit("ShopArtikelnummer")).toString().isEmpty();
          });
}

void Staging::importtotaltemp()
{
    stage(erp::table::TempShopOrdersTotal, kTotalRules, zeros({"TotalValue"}));
}

void Staging::importuserinfostemp()
{
    stage(erp::table::TempShopOrdersUserInfos, kUserInfoRules, {});
}

void Staging::importordersproductsattributestemp()
{
    stage(erp::table::TempShopOrdersProductAttributes, kAttributeRules, {});
}

} // namespace bridge

namespace bridge {
namespace {

// The staging rows of one table, grouped by OrderID in the order the database returns them.
using Rows = std::vector<QVariantMap>;

// Every column of every row of the table, keyed by the field names the query reports.
Rows allRows(db::Connection& erp, const char* table)
{
    Rows rows;
    QSqlQuery q = erp.exec(QStringLiteral("SELECT * FROM ") + lit(table));
    QStringList names;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < names.size(); ++i)
            m.insert(names.at(i), q.value(i));
        rows.push_back(std::move(m));
    }
    return rows;
}

// Rows keep their input order within each OrderID.
QHash<QString, Rows> byOrder(const Rows& rows)
{
    QHash<QString, Rows> grouped;
    for (const QVariantMap& r : rows)
        grouped[r.value(lit("OrderID")).toString()].push_back(r);
    return grouped;
}

struct Totals {
    double shipping = 0, total = 0, bonus = 0, paymentDiscount = 0, codFee = 0, coupon = 0, ageCheck = 0;
};

// TotalClass is matched in lower case, with and without the ot_ prefix for shipping and total. A
// later row of the same class overwrites an earlier one, and unknown classes are ignored. E.g.
// "OT_SHIPPING" 4.90 and "ot_total" 29.90 give shipping 4.90, total 29.90 and 0 for the rest.
Totals totalsOf(const Rows& rows)
{
    Totals t;
    const QHash<QString, double Totals::*> classes = {
        {lit("shipping"), &Totals::shipping},     {lit("ot_shipping"), &Totals::shipping},
        {lit("total"), &Totals::total},           {lit("ot_total"), &Totals::total},
        {lit("ot_bonus_fee"), &Totals::bonus},    {lit("ot_payment"), &Totals::paymentDiscount},
        {lit("ot_cod_fee"), &Totals::codFee},     {lit("ot_coupon"), &Totals::coupon},
        {lit("ot_bulkysurcharge"), &Totals::ageCheck},
    };
    for (const QVariantMap& r : rows) {
        if (const auto member = classes.value(r.value(lit("TotalClass")).toString().toLower()))
            t.*member = r.value(lit("TotalValue")).toDouble();
    }
    return t;
}

QString s(const QVariantMap& m, const char* column)
{
    return m.value(lit(column)).toString();
}

// A column that from lacks is copied as an invalid QVariant.
void copy(QVariantMap& to, const QVariantMap& from, std::initializer_list<const char*> columns)
{
    for (const char* c : columns)
        to.insert(lit(c), from.value(lit(c)));
}

// "Germany"/"Deutschland" and "Austria"/"Österreich", exactly as written.
void countryRule(QVariantMap& row, const char* landColumn, std::initializer_list<const char*> codeColumns)
{
    const QString land = s(row, landColumn);
    const auto set = [&](const char* name, const char* code) {
        row.insert(lit(landColumn), lit(name));
        for (const char* c : codeColumns)
            row.insert(lit(c), lit(code));
    };
    if (land == QLatin1String("Germany") || land == QLatin1String("Deutschland"))
        set("Deutschland", "DE");
    // This test reads the land as the first may have rewritten it. Any other land leaves the land
    // and its code columns as they were.
    if (s(row, landColumn) == QLatin1String("Austria") || s(row, landColumn) == lit("Österreich"))
        set("Österreich", "AT");
}

// The shop's country id of a VirtueMart address.
void countryById(QVariantMap& row, const QString& id, const char* landColumn, const char* codeColumn)
{
    static const QHash<QString, std::pair<const char*, const char*>> ids = {
        {lit("204"), {"Schweiz", "CH"}}, {lit("81"), {"Deutschland", "DE"}}, {lit("14"), {"Österreich", "AT"}}};
    // An id that is not in the table leaves the land and code as they were set before.
    if (const auto it = ids.find(id); it != ids.end()) {
        row.insert(lit(landColumn), lit(it->first));
        row.insert(lit(codeColumn), lit(it->second));
    }
}

// An unreadable value becomes a null QVariant rather than an invalid date.
QVariant dateOrNull(const QVariant& v)
{
    const QDateTime t = db::toDateTime(v);
    return t.isValid() ? QVariant(t) : QVariant();
}

QVariant timeOrNull(const QVariant& v)
{
    const QDateTime t = db::toDateTime(v);
    return t.isValid() ? QVariant(t.time()) : QVariant();
}

// Customer, billing and delivery address of a staged order.
void addresses(QVariantMap& row, const QVariantMap& o)
{
    copy(row, o, {"ShopNachname", "ShopVorname", "ShopFirma", "ShopAdresszeile2", "ShopAdresszeile3", "ShopStrasse",
                  "ShopPostleitzahl", "ShopOrt", "ShopLand"});
    // A suburb fills Adresszeile2 only when that is empty.
    if (!s(o, "ShopSuburb").isEmpty() && s(row, "ShopAdresszeile2").isEmpty())
        row.insert(lit("ShopAdresszeile2"), o.value(lit("ShopSuburb")));
    countryRule(row, "ShopLand", {"Laenderkuerzel", "ShopLaenderkuerzel"});
    // The billing address replaces the customer address only when the billing name, street and
    // land are all non-empty; the country rule then runs again on the billing land.
    if (!s(o, "ShopBillingNachname").isEmpty() && !s(o, "ShopBillingStrasse").isEmpty()
        && !s(o, "ShopBillingLand").isEmpty()) {
        const char* const pairs[][2] = {
            {"ShopNachname", "ShopBillingNachname"}, {"ShopVorname", "ShopBillingVorname"},
            {"ShopFirma", "ShopBillingFirma"},       {"ShopAdresszeile2", "ShopBillingAdresszeile2"},
            {"ShopAdresszeile3", "ShopBillingAdresszeile3"}, {"ShopStrasse", "ShopBillingStrasse"},
            {"ShopPostleitzahl", "ShopBillingPLZ"},  {"ShopOrt", "ShopBillingOrt"},
            {"ShopLand", "ShopBillingLand"}};
        for (const auto& p : pairs)
            row.insert(lit(p[0]), s(o, p[1]));
        if (!s(o, "ShopBillingSuburb").isEmpty() && s(row, "ShopAdresszeile2").isEmpty())
            row.insert(lit("ShopAdresszeile2"), o.value(lit("ShopBillingSuburb")));
        countryRule(row, "ShopLand", {"Laenderkuerzel", "ShopLaenderkuerzel"});
    }
    copy(row, o, {"ShopLieferNachname", "ShopLieferVorname", "ShopLieferFirma", "ShopLieferAdresszeile2",
                  "ShopLieferAdresszeile3", "ShopLieferStrasse", "ShopLieferPLZ", "ShopLieferOrt", "ShopLieferLand"});
    countryRule(row, "ShopLieferLand", {"ShopLieferLaenderkuerzel"});
}

void amounts(QVariantMap& row, const QVariantMap& o, const Totals& t)
{
    // Shipping and total come from the total rows when these are non-zero, otherwise from the
    // order's own columns: ot_shipping 0 with ShopGesamtVersandkosten 5 gives 5.
    row.insert(lit("ShopGesamtVersandkosten"), t.shipping != 0 ? t.shipping : o.value(lit("ShopGesamtVersandkosten")).toDouble());
    row.insert(lit("ShopAuftragsSumme"), t.total != 0 ? t.total : o.value(lit("ShopAuftragsSumme")).toDouble());
    const std::pair<const char*, double> extra[] = {
        {"ShopGesamtBonus", t.bonus},   {"ShopGesamtZahlungsRabatt", t.paymentDiscount},
        {"ShopGesamtNachnahmeGeb", t.codFee}, {"ShopGesamtRabatt", t.coupon},
        {"ShopGesamtAlterspruefung", t.ageCheck}};
    // The extra amounts are set only when non-zero, so otherwise the position carries no such
    // column rather than 0.
    for (const auto& [column, value] : extra) {
        if (value != 0)
            row.insert(lit(column), value);
    }
}

// The VirtueMart addresses: "BT" the customer, "ST" the delivery; a later row of a type wins.
void userInfos(QVariantMap& row, const Rows& infos)
{
    for (const QVariantMap& u : infos) {
        const QString type = s(u, "AdressTyp");
        if (type == QLatin1String("BT")) {
            const char* const pairs[][2] = {
                {"ShopNachname", "Nachname"}, {"ShopVorname", "Vorname"},   {"ShopFirma", "ShopFirma"},
                {"ShopAdresszeile3", "Adresszeile3"}, {"ShopStrasse", "Strasse"}, {"ShopPostleitzahl", "Postleitzahl"},
                {"ShopOrt", "Ort"},           {"ShopEmail", "Email"},       {"ShopTelefon", "Telefon1"},
                {"ShopTelefonAlternativ", "Telefon2"}};
            for (const auto& p : pairs)
                row.insert(lit(p[0]), s(u, p[1]));
            // BT rows set land and code only for the ids countryById knows.
            countryById(row, s(u, "CountryID"), "ShopLand", "ShopLaenderkuerzel");
        } else if (type == QLatin1String("ST")) {
            const char* const pairs[][2] = {
                {"ShopLieferNachname", "Nachname"}, {"ShopLieferVorname", "Vorname"}, {"ShopLieferFirma", "ShopFirma"},
                {"ShopLieferAdresszeile3", "Adresszeile3"}, {"ShopLieferStrasse", "Strasse"},
                {"ShopLieferPLZ", "Postleitzahl"},  {"ShopLieferOrt", "Ort"}};
            for (const auto& p : pairs)
                row.insert(lit(p[0]), s(u, p[1]));
            countryById(row, s(u, "CountryID"), "ShopLieferLand", "ShopLieferLaenderkuerzel");
        }
    }
}

// A staged OrderID as a resume number; 0 for one that is not a whole number.
qint64 resumeNumberOf(const QString& orderId)
{
    bool ok = false;
    const qint64 n = orderId.toLongLong(&ok);
    // Both toLongLong and webapi::isDigitsId must accept the id.
    return ok && webapi::isDigitsId(orderId) ? n : 0;
}

} // namespace

// Joins the five staging tables per OrderID into order positions, one per staged product row, and
// writes each new order through orders_.writeOrder. It returns the resume number of the last order
// written in query order that has one, which is not necessarily the largest, or 0 when none does.
qint64 Staging::importtempInTabelle()
{
    QHash<QString, QVariant> paymentTerms;
    QSqlQuery zb = erp_.exec(QStringLiteral("SELECT ShopZahlungArt, VelmoZB FROM ShopZB WHERE ShopBezeichnung = ?"),
                             {shops_.currentShop()});
    // For each payment kind the first row returned wins.
    while (zb.next()) {
        if (!paymentTerms.contains(zb.value(0).toString()))
            paymentTerms.insert(zb.value(0).toString(), zb.value(1));
    }
    // Called before knownOrders and writeOrder are used below.
    orders_.openForShop();

    const Rows staged = allRows(erp_, erp::table::TempShopOrders);
    const QHash<QString, Rows> products = byOrder(allRows(erp_, erp::table::TempShopOrdersProducts));
    const QHash<QString, Rows> totals = byOrder(allRows(erp_, erp::table::TempShopOrdersTotal));
    const QHash<QString, Rows> infos = byOrder(allRows(erp_, erp::table::TempShopOrdersUserInfos));
    QHash<QString, QVariantMap> firstAttribute;
    for (const QVariantMap& a : allRows(erp_, erp::table::TempShopOrdersProductAttributes)) {
        // The QChar(0) separator keeps "1"+"23" and "12"+"3" apart. Only the first attribute row
        // of each position is kept.
        const QString key = s(a, "OrderID") + QChar(0) + s(a, "ShopOrderProductsID");
        if (!firstAttribute.contains(key))
            firstAttribute.insert(key, a);
    }
    const bool virtueMart = shops_.currentKind() == QLatin1String("VirtueMart");
    QStringList ids;
    for (const QVariantMap& o : staged)
        ids.append(s(o, "OrderID"));
    // The shop's known orders in one look-up; an order staged twice in one answer is written once.
    QSet<QString> known = orders_.knownOrders(ids);

    qint64 resume = 0;
    for (const QVariantMap& o : staged) {
        const QString orderId = s(o, "OrderID");
        // Orders already known are skipped, whether they were known before or were written earlier
        // in this loop.
        if (known.contains(orderId))
            continue;
        const Totals t = totalsOf(totals.value(orderId));
        const QVariant datum = dateOrNull(o.value(lit("ShopDatum")));
        const QVariant uhrzeit = timeOrNull(o.value(lit("ShopUhrzeit")));
        std::vector<OrderPosition> positions;
        for (const QVariantMap& p : products.value(orderId)) {
            QVariantMap row;
            row.insert(lit("OrderID"), orderId);
            row.insert(lit("ShopDatum"), datum);
            row.insert(lit("ShopUhrzeit"), uhrzeit);
            // Addresses come first, so that userInfos can overwrite them with VirtueMart's BT and
            // ST rows later on.
            addresses(row, o);
            copy(row, o, {"ShopEmail", "ShopTelefon", "ShopTelefonAlternativ", "ShopSpecialNotes", "ShopBemerkung",
                          "ShopUstAusnahme"});
            amounts(row, o, t);
            row.insert(lit("ShopOrderNummer"), p.value(lit("ShopOrderProductsID")));
            copy(row, o, {"ShopGesamtAnzahl", "ShopVersandart", "ShopVersandMethode", "ShopGesamtGewicht",
                          "ShopZusatzBemerkung"});
            copy(row, p, {"ShopArtikelnummer", "ShopAnzahl", "ShopEinzelpreis", "ShopArtikelbeschreibung",
                          "ShopMWSTSatz"});
            row.insert(lit("ShopAttributArt"), QString());
            row.insert(lit("ShopAttributWert"), QString());
            row.insert(lit("ShopCustomersStatus"), o.value(lit("ShopCustomersStatus")));
            const QString zahlungArt = s(o, "ShopZahlungArt");
            row.insert(lit("ShopZahlungArt"), zahlungArt);
            if (!zahlungArt.isEmpty() && paymentTerms.contains(zahlungArt))
                row.insert(lit("OrderVelmoZB"), paymentTerms.value(zahlungArt));
            row.insert(lit("ShopWaehrung"), o.value(lit("ShopWaehrung")));
            // For VirtueMart, when the last staged grid had no ShopCustomersStatus column, every
            // position gets "3" instead of the staged value.
            if (virtueMart && !customersStatusColumn_)
                row.insert(lit("ShopCustomersStatus"), lit("3"));
            userInfos(row, infos.value(orderId));
            const QString item = s(row, "ShopOrderNummer");
            // A position without an order number gets no attribute; an attribute with empty option
            // values adds nothing.
            const QVariantMap a = item.isEmpty() ? QVariantMap() : firstAttribute.value(orderId + QChar(0) + item);
            if (!s(a, "ShopProductsOptionsValues").isEmpty()) {
                row.insert(lit("ShopProductsAttributes"), a.value(lit("ShopProductsOptionsValues")));
                row.insert(lit("ShopProductsAttributesPrice"), a.value(lit("ShopProductsOptionsPrice")));
            }
            positions.push_back(std::move(row));
        }
        // An order without products writes nothing, is not marked known and leaves the resume
        // number unchanged.
        if (positions.empty())
            continue;
        orders_.writeOrder(positions);
        // Marked known, so that the same OrderID staged again later in this answer is skipped.
        known.insert(orderId);
        if (const qint64 n = resumeNumberOf(orderId))
            resume = n;
    }
    return resume;
}

// One entry per staged order: its OrderID, its name, its count of staged products, and whether
// AuftragImport already holds that OrderID for the current shop.
std::vector<Staging::StagedOrder> Staging::stagedOrders() const
{
    std::vector<StagedOrder> result;
    QSqlQuery q = erp_.exec(
        QStringLiteral("SELECT o.OrderID, o.ShopNachname, (SELECT COUNT(*) FROM TempShopOrdersProducts p WHERE "
                       "p.OrderID = o.OrderID), (SELECT COUNT(*) FROM AuftragImport a WHERE a.OrderID = o.OrderID "
                       "AND a.ShopBezeichnung = ?) FROM TempShopOrders o"),
        {shops_.currentShop()});
    while (q.next())
        result.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt() > 0});
    return result;
}

} // namespace bridge
