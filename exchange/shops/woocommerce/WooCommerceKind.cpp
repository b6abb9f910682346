/*
 * Registers the WordPressWooCommerce shop kind: a settings tab of shop-database entries plus
 * WooCommerce fields, and two steps, first the payment back-fill and then the order import. Each
 * factory builds its step on the ERP connection, the shop definitions, the order rows and the
 * assignment grid of the exchange services.
 */
#include "exchange/shops/woocommerce/WooCommerceKind.h"

#include "core/DM2.h"
#include "exchange/ExchangeLogic.h"
#include "exchange/shops/woocommerce/WooCommerceImport.h"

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

// The back-fill gets no tellPerson, so a refused prefix is only logged here; the order import that
// follows tells the person.
std::unique_ptr<ShopImporter> backFill(ExchangeServices& s)
{
    ExchangeLogic& e = s.exchange;
    return std::make_unique<woocommerce::WooCommerceBackFill>(s.ctx, s.log, e.dm().ADOConnection1, e.shops, e.orders,
                                                              e.schritt2.assignment, s.http);
}

std::unique_ptr<ShopImporter> orderImport(ExchangeServices& s)
{
    ExchangeLogic& e = s.exchange;
    // The page callback holds e by reference, so the exchange logic must outlive the step.
    auto step = std::make_unique<woocommerce::WooCommerceImport>(s.ctx, s.log, e.dm().ADOConnection1, e.shops, e.orders,
                                                                 e.schritt2.assignment, s.http,
                                                                 [&e](Seite page) { e.activatePage(page); });
    // Asked at the time of a refusal: whether a person waits changes from one import to the next.
    step->tellPerson = [&s](const QString& text) {
        // The services are held by reference and must outlive the step; when their tellPerson is
        // empty, nobody is told.
        if (s.tellPerson)
            s.tellPerson(text);
    };
    return step;
}

} // namespace

namespace woocommerce {

const ShopKind& kind()
{
    // The payment back-fill, then the order import.
    static const ShopKind k{"WordPressWooCommerce", &settingsTab(),
                            {{"importTidWoocommerce", nullptr, &backFill, true}, {"importwoocommerce", nullptr, &orderImport}}};
    return k;
}

} // namespace woocommerce
