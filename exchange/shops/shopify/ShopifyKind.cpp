/*
 * Registers the shop kind "shopify". It has a settings tab holding the connection fields, the
 * order watermark, the article-number prefix and suffix, and the automation and article-API
 * entries. It also has one import entry, "importshopifyapi", which builds a ShopifyImport over the
 * exchange's shop definitions, order rows, ERP connection and HTTP options.
 */
#include "exchange/shops/shopify/ShopifyKind.h"

#include "core/DM2.h"
#include "exchange/ExchangeLogic.h"
#include "exchange/shops/shopify/ShopifyImport.h"

namespace {

using namespace shopform;

const SettingsTab& settingsTab()
{
    // Each field key is the settings column the importer reads; for example, Shop_UpdatedAfter is
    // the order watermark and ShopScriptPfad the host put into every address.
    static const SettingsTab tab{"TabShopify", "Shopify", 0,
        {{Ed::Text, "ShopScriptPfad", "URL Ihres shopify-Shops", "Beispiel: mein-shop.myshopify.com"},
          {Ed::Text, "ApiUserName", "API-Schlüssel"},
          {Ed::Password, "ApiPassword", "API-Passwort"},
          {Ed::Text, "Shop_ApiVersion", "API-Version (Beispiel: 2021-01)"},
          kAutomatisch,
          {Ed::DateTime, "Shop_UpdatedAfter", "Import ab (Updated)"},
          {Ed::Text, "AN_ADD_PREFIX", "ArtikelNr. ergänzen mit Prefix"},
          {Ed::Text, "AN_ADD_SUFFIX", "ArtikelNr. ergänzen mit Suffix"},
          {Ed::Text, "ShopLocationID", "Shop-Location-ID"},
          kArtikelApi}};
    return tab;
}

} // namespace

namespace shopify {

const ShopKind& kind()
{
    // The kind is built once, on the first call, and shared afterwards.
    static const ShopKind k{"shopify", &settingsTab(), {{"importshopifyapi", nullptr, [](ExchangeServices& s) {
                                  return std::make_unique<ShopifyImport>(s.ctx, s.log, s.exchange.shops, s.exchange.orders,
                                                                         s.exchange.dm().ADOConnection1, s.http);
                              }}}};
    return k;
}

} // namespace shopify
