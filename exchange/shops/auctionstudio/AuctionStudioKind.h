#pragma once

#include "exchange/ShopKind.h"

namespace auctionstudio {

// The shop kind "AuctionStudio".
const ShopKind& kind();

} // namespace auctionstudio
