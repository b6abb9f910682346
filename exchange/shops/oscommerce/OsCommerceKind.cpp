/*
 * Registers osCommerce with the shared diverse settings page and the generic shop bridge entry.
 */
#include "exchange/shops/oscommerce/OsCommerceKind.h"

#include "exchange/shops/DiverseTab.h"
#include "exchange/ShopKinds.h"

namespace oscommerce {

const ShopKind& kind()
{
    static const ShopKind k{"osCommerce", &diverseTab(), {shopkinds::shopBridge()}};
    return k;
}

} // namespace oscommerce
