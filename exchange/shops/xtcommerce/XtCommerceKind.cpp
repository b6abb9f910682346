/*
 * Registers the xtCommerce shop kind on the shared diverse settings tab with two steps. The first,
 * importxtcommerce, builds a BridgeImport for the XtCommerce entry; the second is the shared shop
 * bridge step.
 */
#include "exchange/shops/xtcommerce/XtCommerceKind.h"

#include "exchange/shops/DiverseTab.h"
#include "exchange/ShopKinds.h"
#include "exchange/bridge/BridgeImport.h"

namespace xtcommerce {

const ShopKind& kind()
{
    static const ShopKind k{"xtCommerce", &diverseTab(),
                            {{"importxtcommerce", "V5",
                              [](ExchangeServices& s) {
                                  return bridge::BridgeImport::create(s, bridge::BridgeImport::Entry::XtCommerce);
                              }},
                             shopkinds::shopBridge()}};
    return k;
}

} // namespace xtcommerce
