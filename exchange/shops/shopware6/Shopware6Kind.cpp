/*
 * Registers the Shopware6 shop kind: a settings tab with the API address, client id and secret, an
 * updated-after start, the shop id and the shipping article number, plus one step that builds a
 * Shopware6Import. Both the tab and the kind are function-local statics built on the first call,
 * so the kind's pointer to the tab stays valid.
 */
#include "exchange/shops/shopware6/Shopware6Kind.h"

#include "exchange/ExchangeLogic.h"
#include "exchange/shops/shopware6/Shopware6Import.h"

namespace {

using namespace shopform;

const SettingsTab& settingsTab()
{
    static const SettingsTab tab{"TabShopware6", "Shopware 6", 10,
        {{Ed::Text, "ShopScriptPfad", "URL für Shopware 6-API"},
          {Ed::Text, "ApiUserName", "API-ClientID"},
          {Ed::Password, "ApiPassword", "API-ClientSecret"},
          {Ed::DateTime, "Shop_UpdatedAfter", "Import ab (Updated)"},
          kAutomatisch,
          {Ed::Int, "Shop_ID", "Shop-ID"},
          {Ed::Artikel, "ShopArtikelnummerVersandkosten", "Artikelnummer Versandkosten"}}};
    return tab;
}

} // namespace

namespace shopware6 {

const ShopKind& kind()
{
    static const ShopKind k{"Shopware6", &settingsTab(), {{"Shopware6OrderListeHolen", nullptr, [](ExchangeServices& s) {
                                  // Each call builds a new importer on the services' context, log,
                                  // shop definitions, order rows and HTTP options.
                                  return std::make_unique<Shopware6Import>(s.ctx, s.log, s.exchange.shops,
                                                                           s.exchange.orders, s.http,
                                                                           shopware6::programTokens());
                              }}}};
    return k;
}

} // namespace shopware6
