#include "exchange/shops/woocommerce/WooCommerceKind.h"

namespace {

using namespace shopform;

const SettingsTab& settingsTab()
{
    static const SettingsTab tab{"TabWooCommerce", "WooCommerce", 1,
        kShopDatenbank
             + Entries{kDomain,
                       {Ed::Text, "ShopScriptPfad", "Pfad zum zezezudivuvA5.php Script",
                        "Beispiel: /zezezudivuvA5.php (ohne Domain)"},
                       {Ed::Int, "ShopAbOrderNummer", "Import ab shop_item_id"},
                       kAutomatisch, kV3, kPraefix}};
    return tab;
}

} // namespace

namespace woocommerce {

const ShopKind& kind()
{
    static const ShopKind k{"WordPressWooCommerce", &settingsTab(), {{"importwoocommerce"}}};
    return k;
}

} // namespace woocommerce
