/*
 * Defines shop kind "AuctionStudio" once: the Diverse tab, the bridge importer, files on,
 * unattended runs off.
 */
#include "exchange/shops/auctionstudio/AuctionStudioKind.h"

#include "exchange/shops/DiverseTab.h"
#include "exchange/ShopKinds.h"

namespace auctionstudio {

const ShopKind& kind()
{
    static const ShopKind k{"AuctionStudio", &diverseTab(), {shopkinds::shopBridge()}, /*files*/ true, /*unattended*/ false};
    return k;
}

} // namespace auctionstudio
