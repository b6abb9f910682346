#pragma once

#include "exchange/ShopKind.h"

namespace oscommerce {

// The shop kind "osCommerce".
const ShopKind& kind();

} // namespace oscommerce
