#pragma once

#include "exchange/ShopKind.h"

namespace shopware6 {

// The shop kind "Shopware6".
const ShopKind& kind();

} // namespace shopware6
