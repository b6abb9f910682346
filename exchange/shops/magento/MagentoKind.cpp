/*
 * Defines the Magento shop kind: a settings page with the shop database entries plus domain,
 * script path, shop id, start order, shared flags and table names, and one import entry whose
 * factory builds a MagentoImport.
 */
#include "exchange/shops/magento/MagentoKind.h"

#include "exchange/shops/magento/MagentoImport.h"

namespace {

using namespace shopform;

const SettingsTab& settingsTab()
{
    static const SettingsTab tab{"TabMagento", "Magento", 5,
        kShopDatenbank
             + Entries{kDomain,
                       {Ed::Text, "ShopScriptPfad", "Pfad zum ifgwzgobfanujluolk.kpo Script"},
                       {Ed::Int, "Shop_ID", "Magento-Shop-ID"},
                       kAbOrder, kAutomatisch, kV3, kPraefix,
                       {Ed::Text, "ShopTabelleOrders", "Tabelle für Orders (sales_flat_order)"},
                       {Ed::Text, "ShopTabelleOrdersPrducts", "Tabelle für Positionen (sales_flat_order_item)"},
                       {Ed::Text, "ShopTabelleOrdersTotal", "Tabelle für Summen (orders_total)"}}};
    return tab;
}

} // namespace

namespace magento {

const ShopKind& kind()
{
    // The function-local static is built on the first call and then returned each time, so the tab
    // pointer it holds stays valid.
    static const ShopKind k{"Magento", &settingsTab(),
                            {{"importmagento", nullptr, &bridge::ShopTablesImport::create<MagentoImport>}}};
    return k;
}

} // namespace magento
