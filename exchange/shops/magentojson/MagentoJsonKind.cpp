/*
 * Defines the MagentoViaJson shop kind: a settings page with the feed URL, the automatic flag and
 * the shop id, and one import entry.
 */
#include "exchange/shops/magentojson/MagentoJsonKind.h"

#include "exchange/ExchangeLogic.h"
#include "exchange/shops/magentojson/MagentoJsonImport.h"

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
    static const ShopKind k{"MagentoViaJson", &settingsTab(), {{"importMagentoViaJson", nullptr, [](ExchangeServices& s) {
                                  // The factory hands the importer the context, log, shop
                                  // definitions, order rows and HTTP options from the exchange
                                  // services.
                                  return std::make_unique<MagentoJsonImport>(s.ctx, s.log, s.exchange.shops,
                                                                             s.exchange.orders, s.http);
                              }}}};
    return k;
}

} // namespace magentojson
