#include "exchange/shops/xtcommerce/XtCommerceKind.h"

#include "exchange/shops/DiverseTab.h"
#include "exchange/ShopKinds.h"

namespace xtcommerce {

const ShopKind& kind()
{
    static const ShopKind k{"xtCommerce", &diverseTab(), {{"importxtcommerce", "V5"}, shopkinds::shopBridge()}};
    return k;
}

} // namespace xtcommerce
