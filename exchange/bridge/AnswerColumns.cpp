/*
 * Maps the column titles of a bridge answer to target column names. kRules pairs each answer title
 * with its target. bridgeAssignment turns these pairs into a hash on its first call, then looks up
 * each header title in order.
 */
#include "exchange/bridge/AnswerColumns.h"

#include <QHash>

namespace bridge {
namespace {

// Each entry is an answer title followed by its target column. Several titles share one target, as
// customers_name and customers_lastname both do with ShopNachname, so answers that use different
// title sets fill the same columns. A title listed twice would keep only its last target, because
// QHash::insert replaces the earlier value.
const char* const kRules[][2] = {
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

} // namespace

QStringList bridgeAssignment(const QStringList& header)
{
    // Built once, on the first call; a function-local static is initialised only once, even when
    // several callers arrive at the same time.
    static const QHash<QString, QString> rules = [] {
        QHash<QString, QString> h;
        for (const auto& r : kRules)
            h.insert(QString::fromLatin1(r[0]), QString::fromLatin1(r[1]));
        return h;
    }();
    QStringList targets;
    // The result has exactly one entry per header title, in the same order, so entry i belongs to
    // answer column i: a header of orders_id and foo gives OrderID and [-].
    for (const QString& title : header)
        targets.append(rules.value(title, QStringLiteral("[-]")));
    return targets;
}

} // namespace bridge
