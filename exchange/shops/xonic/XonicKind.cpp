/*
 * Registers the XoniC shop kind with the shared diverse settings tab and the shared shop bridge as
 * its one step.
 */
#include "exchange/shops/xonic/XonicKind.h"

#include "exchange/shops/DiverseTab.h"
#include "exchange/ShopKinds.h"

namespace xonic {

const ShopKind& kind()
{
    static const ShopKind k{"XoniC", &diverseTab(), {shopkinds::shopBridge()}};
    return k;
}

} // namespace xonic
