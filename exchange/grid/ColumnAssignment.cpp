/*
 * Supplies the target name lists and the default title rules for the assignment grid, and fills,
 * saves and reads its assignment row. Preparing picks a target list and a width, then applies
 * either a rule table or the assignment saved in the current shop row's ShopFeldzuweisungen memo,
 * one line per grid column. Saving writes every assignment cell back to that memo as CR LF
 * separated lines, and loading reverses it line by line. ColumnTable::scan turns the assignment
 * row into the grid column of each staging name, for the staging imports to read.
 */
#include "exchange/grid/ColumnAssignment.h"

#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"

#include <QRegularExpression>

namespace {

// This is the target an unmatched or reset column gets; no staging name equals it, so scan never
// records it.
const QString kNone = QStringLiteral("[-]");
// This is the memo field of the shop data set that holds the saved assignment.
const QString kField = QStringLiteral("ShopFeldzuweisungen");

QStringList names(std::initializer_list<const char*> list)
{
    QStringList l;
    for (const char* n : list)
        l.append(QString::fromUtf8(n));
    return l;
}

// The bridge file list without its last name, "ShopWaehrung".
const QStringList& commonNames()
{
    static const QStringList l = names({
        "[-]", "OrderID", "ShopDatum", "ShopUhrzeit", "ShopDatumUhrzeit", "ShopOrderNummer", "ShopNachname",
        "ShopVorname", "ShopFirma", "ShopAdresszeile2", "ShopAdresszeile3", "ShopStrasse", "ShopPostleitzahl",
        "ShopOrt", "ShopLand", "ShopLaenderkuerzel", "ShopLieferNachname", "ShopLieferVorname", "ShopLieferFirma",
        "ShopLieferAdresszeile2", "ShopLieferAdresszeile3", "ShopLieferStrasse", "ShopLieferPLZ", "ShopLieferOrt",
        "ShopLieferLand", "ShopLieferLaenderkuerzel", "ShopEmail", "ShopTelefon", "ShopTelefonAlternativ",
        "ShopSpecialNotes", "ShopBemerkung", "ShopMWSTSatz", "ShopUstAusnahme", "ShopGesamtVersandkosten",
        "ShopAuftragsSumme", "ShopGesamtAnzahl", "ShopVersandart", "ShopGesamtGewicht", "ShopZusatzBemerkung",
        "ShopArtikelnummer", "ShopEinzelpreis", "ShopAnzahl", "ShopArtikelbeschreibung", "ShopAttributArt",
        "ShopAttributWert", "ShopCustomersStatus", "ShopShippingCarrier", "ShopShippingType",
        "ShopExternalRefCode", "ShopItemID", "ShopEbayPlatform", "ShopEbayNutzername", "ShopCostPrice",
        "ShopListingFee"});
    return l;
}

// TStrings form: CR LF between lines; one line break at the very end closes the last line.
QStringList splitLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    // Any of CR LF, LF or CR ends a line. "A\r\nB\r\n" gives "A" and "B", while a text of one
    // empty line stays one empty string, because only a list of two or more loses its last entry.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

namespace targets {

const QStringList& bridgeFileList()
{
    // ShopWaehrung goes last here.
    static const QStringList l = commonNames() + names({"ShopWaehrung"});
    return l;
}

const QStringList& bridgeAnswerList()
{
    // Starts with the whole file list, ShopWaehrung included, then adds the answer names such as
    // the totals, billing and options fields.
    static const QStringList l = bridgeFileList()
        + names({"TotalTitle", "TotalValue", "TotalClass", "ShopSuburb", "ShopLieferSuburb", "ShopBillingNachname",
                 "ShopBillingVorname", "ShopBillingFirma", "ShopBillingAdresszeile2", "ShopBillingAdresszeile3",
                 "ShopBillingStrasse", "ShopBillingPLZ", "ShopBillingOrt", "ShopBillingLand", "ShopBillingSuburb",
                 "ShopAdressTyp", "ShopTelefax", "ShopCountryID", "ShopProductsOptions",
                 "ShopProductsOptionsValues", "ShopProductsOptionsPrice", "gambio_hub_module_title"});
    return l;
}

const QStringList& orderFileList()
{
    static const QStringList l = [] {
        QStringList n = commonNames();
        // ShopWaehrung goes right after ShopUstAusnahme rather than at the end, and
        // ShopANAlternativ is added last; the lambda runs once, on first use.
        n.insert(n.indexOf(QStringLiteral("ShopUstAusnahme")) + 1, QStringLiteral("ShopWaehrung"));
        n.append(QStringLiteral("ShopANAlternativ"));
        return n;
    }();
    return l;
}

const QStringList& stagingNames()
{
    // These are the names ColumnTable looks up for the staging imports, and "[-]" is not among
    // them. ShopHausnummer, ShopVersandMethode and ShopZahlungsArt are set by the bridge rules but
    // offered by no target list.
    static const QStringList l = names({
        "OrderID", "ShopDatum", "ShopUhrzeit", "ShopDatumUhrzeit", "ShopNachname", "ShopVorname", "ShopFirma",
        "ShopAdresszeile2", "ShopAdresszeile3", "ShopStrasse", "ShopHausnummer", "ShopPostleitzahl", "ShopOrt",
        "ShopLand", "ShopLieferNachname", "ShopLieferVorname", "ShopLieferFirma", "ShopLieferAdresszeile2",
        "ShopLieferAdresszeile3", "ShopLieferStrasse", "ShopLieferHausnummer", "ShopLieferPLZ", "ShopLieferOrt",
        "ShopLieferLand", "ShopEmail", "ShopTelefon", "ShopTelefonAlternativ", "ShopSpecialNotes", "ShopBemerkung",
        "ShopMWSTSatz", "ShopUstAusnahme", "ShopGesamtVersandkosten", "ShopAuftragsSumme", "ShopGesamtAnzahl",
        "ShopVersandart", "ShopVersandMethode", "ShopGesamtGewicht", "ShopZusatzBemerkung", "ShopArtikelnummer",
        "ShopEinzelpreis", "ShopAnzahl", "ShopArtikelbeschreibung", "ShopAttributArt", "ShopAttributWert",
        "ShopCustomersStatus", "ShopOrderNummer", "ShopWaehrung", "TotalTitle", "TotalValue", "TotalClass",
        "ShopSuburb", "ShopLieferSuburb", "ShopBillingNachname", "ShopBillingVorname", "ShopBillingFirma",
        "ShopBillingAdresszeile2", "ShopBillingAdresszeile3", "ShopBillingStrasse", "ShopBillingHausnummer",
        "ShopBillingPLZ", "ShopBillingOrt", "ShopBillingLand", "ShopBillingSuburb", "ShopAdressTyp", "ShopTelefax",
        "ShopCountryID", "ShopProductsOptions", "ShopProductsOptionsValues", "ShopProductsOptionsPrice",
        "ShopZahlungsArt", "gambio_hub_module_title"});
    return l;
}

const std::vector<ColumnRule>& bridgeColumnRules()
{
    // Column titles of shop answers with their targets. Several titles share a target, as
    // customers_name and customers_lastname both give ShopNachname; when both columns exist, both
    // get it and scan keeps the later column.
    static const std::vector<ColumnRule> rules = {
        {"orders_id", "OrderID"},
        {"customers_name", "ShopNachname"},
        {"customers_company", "ShopFirma"},
        {"customers_street_address", "ShopStrasse"},
        {"customers_house_number", "ShopHausnummer"},
        {"customers_city", "ShopOrt"},
        {"customers_postcode", "ShopPostleitzahl"},
        {"customers_country", "ShopLand"},
        {"customers_suburb", "ShopSuburb"},
        {"customers_telephone", "ShopTelefon"},
        {"customers_email_address", "ShopEmail"},
        {"delivery_name", "ShopLieferNachname"},
        {"delivery_company", "ShopLieferFirma"},
        {"delivery_street_address", "ShopLieferStrasse"},
        {"delivery_house_number", "ShopLieferHausnummer"},
        {"delivery_city", "ShopLieferOrt"},
        {"delivery_postcode", "ShopLieferPLZ"},
        {"delivery_country", "ShopLieferLand"},
        {"delivery_suburb", "ShopLieferSuburb"},
        {"billing_name", "ShopBillingNachname"},
        {"billing_lastname", "ShopBillingNachname"},
        {"billing_firstname", "ShopBillingVorname"},
        {"billing_company", "ShopBillingFirma"},
        {"billing_street_address", "ShopBillingStrasse"},
        {"billing_house_number", "ShopBillingHausnummer"},
        {"billing_city", "ShopBillingOrt"},
        {"billing_postcode", "ShopBillingPLZ"},
        {"billing_country", "ShopBillingLand"},
        {"billing_suburb", "ShopBillingSuburb"},
        {"date_purchased", "ShopDatumUhrzeit"},
        {"currency", "ShopWaehrung"},
        {"customers_lastname", "ShopNachname"},
        {"customers_firstname", "ShopVorname"},
        {"delivery_lastname", "ShopLieferNachname"},
        {"delivery_firstname", "ShopLieferVorname"},
        {"total_order_weight", "ShopGesamtGewicht"},
        {"shipping_class", "ShopVersandart"},
        {"gambio_hub_module_title", "gambio_hub_module_title"},
        {"customers_status", "ShopCustomersStatus"},
        {"orders_products_id", "ShopOrderNummer"},
        {"shipping_method", "ShopVersandMethode"},
        {"products_tax", "ShopMWSTSatz"},
        {"products_quantity", "ShopAnzahl"},
        {"products_price", "ShopEinzelpreis"},
        {"products_model", "ShopArtikelnummer"},
        {"products_name", "ShopArtikelbeschreibung"},
        {"payment_method", "ShopZahlungsArt"},
        {"title", "TotalTitle"},
        {"value", "TotalValue"},
        {"class", "TotalClass"},
        {"virtuemart_order_id", "OrderID"},
        {"order_total", "ShopAuftragsSumme"},
        {"modified_on", "ShopDatumUhrzeit"},
        {"address_type", "ShopAdressTyp"},
        {"company", "ShopFirma"},
        {"last_name", "ShopNachname"},
        {"first_name", "ShopVorname"},
        {"phone_1", "ShopTelefon"},
        {"phone_2", "ShopTelefonAlternativ"},
        {"fax", "ShopTelefax"},
        {"address_1", "ShopStrasse"},
        {"address_2", "ShopAdresszeile3"},
        {"city", "ShopOrt"},
        {"virtuemart_country_id", "ShopCountryID"},
        {"zip", "ShopPostleitzahl"},
        {"email", "ShopEmail"},
        {"order_item_sku", "ShopArtikelnummer"},
        {"order_item_name", "ShopArtikelbeschreibung"},
        {"product_quantity", "ShopAnzahl"},
        {"product_priceWithoutTax", "ShopEinzelpreis"},
        {"customer_note", "ShopBemerkung"},
        {"order_shipment", "ShopGesamtVersandkosten"},
        {"products_options", "ShopProductsOptions"},
        {"products_options_values", "ShopProductsOptionsValues"},
        {"options_values_price", "ShopProductsOptionsPrice"},
    };
    return rules;
}

const std::vector<ColumnRule>& ebayReportRules()
{
    // Column titles of an eBay report, mostly German, mixed with answer-style names;
    // Bestandseinheit maps to ShopANAlternativ, which only the order file list offers.
    static const std::vector<ColumnRule> rules = {
        {"Verkaufsprotokollnummer", "OrderID"},
        {"Vollständiger Name des Käufers", "ShopNachname"},
        {"customers_company", "ShopFirma"},
        {"Käuferadresse 1", "ShopStrasse"},
        {"Käuferadresse 2", "ShopAdresszeile2"},
        {"Ort des Käufers", "ShopOrt"},
        {"Postleitzahl des Käufers", "ShopPostleitzahl"},
        {"Land des Käufers", "ShopLand"},
        {"customers_telephone", "ShopTelefon"},
        {"E-Mail des Käufers", "ShopEmail"},
        {"delivery_name", "ShopLieferNachname"},
        {"delivery_company", "ShopLieferFirma"},
        {"delivery_street_address", "ShopLieferStrasse"},
        {"delivery_city", "ShopLieferOrt"},
        {"delivery_postcode", "ShopLieferPLZ"},
        {"delivery_country", "ShopLieferLand"},
        {"Verkaufsdatum", "ShopDatum"},
        {"currency", "ShopWaehrung"},
        {"Verpackung und Versand", "ShopGesamtVersandkosten"},
        {"Gesamtpreis", "ShopAuftragsSumme"},
        {"Mitgliedsname", "ShopExternalRefCode"},
        {"Variantendetails", "ShopAttributWert"},
        {"Bestandseinheit", "ShopANAlternativ"},
        {"customers_lastname", "ShopNachname"},
        {"customers_firstname", "ShopVorname"},
        {"delivery_lastname", "ShopLieferNachname"},
        {"delivery_firstname", "ShopLieferVorname"},
        {"total_order_weight", "ShopGesamtGewicht"},
        {"Versandservice", "ShopVersandart"},
        {"customers_status", "ShopCustomersStatus"},
        {"Inklusive Mehrwertsteuersatz", "ShopMWSTSatz"},
        {"Stückzahl", "ShopAnzahl"},
        {"Verkaufspreis", "ShopEinzelpreis"},
        {"Artikelnummer", "ShopArtikelnummer"},
        {"Artikelbezeichnung", "ShopArtikelbeschreibung"},
        {"Transaktions-ID", "ShopOrderNummer"},
        {"title", "TotalTitle"},
        {"value", "TotalValue"},
        {"class", "TotalClass"},
    };
    return rules;
}

} // namespace targets

ColumnTable ColumnTable::scan(const AssignmentGrid& grid, const QStringList& names)
{
    // Every name starts at 0, meaning no column, since column 0 is the label column.
    ColumnTable t;
    for (const QString& n : names)
        t.index_.insert(n, 0);
    // Columns are scanned left to right and each match overwrites, so a target assigned twice
    // yields its rightmost column: ShopNachname at columns 3 and 7 gives 7. Assignments that are
    // not in names, like "[-]", are ignored.
    for (int c = 1; c < grid.columns(); ++c) {
        const auto it = t.index_.find(grid.assignment(c));
        if (it != t.index_.end())
            *it = c;
    }
    return t;
}

ColumnAssignment::ColumnAssignment(AssignmentGrid& grid, ShopDefinitions& shops, Log& log)
    : grid_(grid), shops_(shops), log_(log)
{
}

QString ColumnAssignment::saved() const
{
    // Empty when no shop row is open, which the loaders treat like no saved assignment.
    return shops_.queryShops.isOpen() ? shops_.queryShops.text(kField) : QString();
}

void ColumnAssignment::applyRules(const std::vector<ColumnRule>& rules)
{
    // Every data column is overwritten: the title comes from row 0 and the target from the first
    // rule with exactly that title, case included, or "[-]" when none matches.
    for (int c = 1; c < grid_.columns(); ++c) {
        const QString title = grid_.cell(0, c);
        QString target = kNone;
        for (const ColumnRule& rule : rules) {
            if (title == QString::fromUtf8(rule.title)) {
                target = QString::fromUtf8(rule.target);
                break;
            }
        }
        grid_.setAssignment(c, target);
    }
}

void ColumnAssignment::stringgridvorbereiten()
{
    // A shop answer gets the answer target list and the default rules; no saved assignment is
    // consulted.
    grid_.prepare(targets::bridgeAnswerList(), 140);
    applyRules(targets::bridgeColumnRules());
}

void ColumnAssignment::prepareBridgeFile()
{
    // Without a saved assignment the row stays as prepare left it: the label in column 0 and empty
    // cells elsewhere.
    grid_.prepare(targets::bridgeFileList(), 140);
    feldzuweisungladen();
}

void ColumnAssignment::Button4Click()
{
    // Same as the bridge file, but with the order target list and a width of 150.
    grid_.prepare(targets::orderFileList(), 150);
    feldzuweisungladen();
}

void ColumnAssignment::feldzuweisungebay()
{
    // A saved assignment wins over the eBay defaults; the grid is used as it is already prepared.
    if (!saved().isEmpty()) {
        log_.writelogentry(QStringLiteral("gespeicherte Feldzuweisung wird geladen"));
        feldzuweisungladen();
        return;
    }
    log_.writelogentry(QStringLiteral("Default Feldzuweisung wird geladen"));
    applyRules(targets::ebayReportRules());
}

void ColumnAssignment::feldzuweisungladen()
{
    const QString text = saved();
    // Nothing saved leaves the current assignments untouched.
    if (text.isEmpty())
        return;
    grid_.setAssignment(0, QStringLiteral("Feldzuweisung"));
    // Resetting first makes columns beyond the saved lines "[-]" instead of keeping older targets.
    for (int c = 1; c < grid_.columns(); ++c)
        grid_.setAssignment(c, kNone);
    const QStringList lines = splitLines(text);
    for (int j = 0; j < lines.size() && j < grid_.columns(); ++j)
        grid_.setAssignment(j, lines[j]);
}

void ColumnAssignment::feldzuweisungspeichern()
{
    QStringList lines;
    // Column 0 is saved too, so line j matches column j when loaded; the closing CR LF is dropped
    // again by splitLines. An unprepared grid yields empty lines.
    for (int c = 0; c < grid_.columns(); ++c)
        lines.append(grid_.assignment(c));
    DataSet& shop = shops_.queryShops;
    shop.edit();
    // Each line ends with CR LF, as a memo's text does.
    shop.setValue(kField, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    shop.post();
}

ColumnTable ColumnAssignment::importspaltentemp() const
{
    // Gives each staging name's column, or 0 where the name is not assigned.
    return ColumnTable::scan(grid_, targets::stagingNames());
}
