/*
 * Defines the OXID shop kind: a settings page with the shop database entries, domain, script path,
 * first order number and the shared flags, and one import entry whose factory builds an
 * OxidImport.
 */
#include "exchange/shops/oxid/OxidKind.h"

#include "exchange/shops/oxid/OxidImport.h"

namespace {

using namespace shopform;

const SettingsTab& settingsTab()
{
    static const SettingsTab tab{"TabOxid", "OXID", 2,
        kShopDatenbank
             + Entries{{Ed::Text, "ShopDomain", "Domain des Shops:", "Beispiel: https://www.mein-shop.de"},
                       {Ed::Text, "ShopScriptPfad", "Pfad zum zezezudivuvA5.php Script"},
                       {Ed::Int, "ShopAbOrderNummer", "Import ab Shop_Order_Nr"},
                       kAutomatisch, kV3, kPraefix}};
    return tab;
}

} // namespace

namespace oxid {

const ShopKind& kind()
{
    static const ShopKind k{"OXID", &settingsTab(),
                            {{"importOXID", nullptr, &bridge::ShopTablesImport::create<OxidImport>}}};
    return k;
}

} // namespace oxid
