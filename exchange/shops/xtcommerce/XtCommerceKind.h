#pragma once

#include "exchange/ShopKind.h"

namespace xtcommerce {

// The shop kind "xtCommerce".
const ShopKind& kind();

} // namespace xtcommerce
