#include "exchange/shops/magentojson/MagentoJsonKind.h"

namespace {

using namespace shopform;

const SettingsTab& settingsTab()
{
    static const SettingsTab tab{"TabMagentoViaJSON", "Magento via JSON", 6,
        {{Ed::Text, "ShopScriptPfad", "URL für JSON-Abruf"}, kAutomatisch, {Ed::Int, "Shop_ID", "Shop-ID"}}};
    return tab;
}

} // namespace

namespace magentojson {

const ShopKind& kind()
{
    static const ShopKind k{"MagentoViaJson", &settingsTab(), {{"importMagentoViaJson"}}};
    return k;
}

} // namespace magentojson
