/*
 * Defines the settings tab and the import action of the shop kind "Shopware". The tab lists the
 * fields a shop of this kind can be set up with. The action is a factory that builds a
 * ShopwareImport for the current shop and wires its invoice and article callbacks to the
 * ExchangeLogic passed in, so the importer can run those steps without holding the logic itself.
 */
#include "exchange/shops/shopware5/Shopware5Kind.h"

#include "exchange/ExchangeLogic.h"
#include "exchange/shops/shopware5/ShopwareImport.h"

namespace {

using namespace shopform;

const SettingsTab& settingsTab()
{
    // Built once, on the first call, and shared by every later caller through the returned
    // reference.
    static const SettingsTab tab{"TabShopware", "Shopware", 8,
        {{Ed::Text, "ShopScriptPfad", "URL für Shopware-API"},
          {Ed::Text, "ApiUserName", "API-Benutzername"},
          {Ed::Password, "ApiPassword", "API-Passwort"},
          kAbOrder, kAutomatisch, kArtikelApi,
          {Ed::Int, "Shop_ID", "Shop-ID"},
          {Ed::Text, "Artikelnummerpraefix", "Präfix für Shop-Artikelnrn."},
          {Ed::Check, "RechnungenHochladen", "Rechnungen hochladen (DAD)"},
          {Ed::Int, "RechnungTypeID", "Rechnung Type ID (DAD)"}}};
    return tab;
}

} // namespace

namespace shopware5 {

const ShopKind& kind()
{
    // The importer's callbacks and its page switch keep references to s.exchange, so that
    // ExchangeLogic must outlive every importer this factory returns.
    static const ShopKind k{"Shopware", &settingsTab(),
                            {{"importShopwareApi", nullptr, [](ExchangeServices& s) {
                                  auto importer = std::make_unique<ShopwareImport>(
                                      s.ctx, s.log, s.exchange.shops, s.exchange.orders,
                                      [&exchange = s.exchange](Seite page) { exchange.activatePage(page); }, s.http);
                                  ExchangeLogic& e = s.exchange;
                                  importer->RechnungSendenShopware5 = [&e] { e.invoices.RechnungSendenShopware5(); };
                                  importer->btnArtikelimportierenClick = [&e] {
                                      e.articleSync.btnArtikelimportierenClick();
                                  };
                                  return importer;
                              }}}};
    return k;
}

} // namespace shopware5
