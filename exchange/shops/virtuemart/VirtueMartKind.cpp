/*
 * Registers the VirtueMart shop kind with the shared shop bridge as its one step. Its settings tab
 * starts with the common shop-database entries and adds the domain, the script path, the start
 * order, the shipping article number, the multiple-tables check, the table prefix and the names of
 * the orders, positions and sums tables.
 */
#include "exchange/shops/virtuemart/VirtueMartKind.h"

#include "exchange/ShopKinds.h"

namespace {

using namespace shopform;

const SettingsTab& settingsTab()
{
    static const SettingsTab tab{"TabVirtueMart", "VirtueMart", 7,
        kShopDatenbank
             + Entries{kDomain,
                       {Ed::Text, "ShopScriptPfad", "Pfad zum omwwlqvtmzeU1.oqm Script"},
                       kAbOrder, kAutomatisch,
                       {Ed::Text, "ShopArtikelnummerVersandkosten", "Artikelnummer für Versandkosten"},
                       {Ed::Check, "ShopV3", "Mehrere Tabellen (Haken setzen)"},
                       kPraefix,
                       {Ed::Text, "ShopTabelleOrders", "Tabelle für Orders (orders)"},
                       {Ed::Text, "ShopTabelleOrdersPrducts", "Tabelle für Positionen (order_items)"},
                       {Ed::Text, "ShopTabelleOrdersUserInfos", "Tabelle für Summen (order_userinfos)"}}};
    return tab;
}

} // namespace

namespace virtuemart {

const ShopKind& kind()
{
    static const ShopKind k{"VirtueMart", &settingsTab(), {shopkinds::shopBridge()}};
    return k;
}

} // namespace virtuemart
