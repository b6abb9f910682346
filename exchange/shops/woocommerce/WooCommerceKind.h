#pragma once

#include "exchange/ShopKind.h"

namespace woocommerce {

// The shop kind "WordPressWooCommerce".
const ShopKind& kind();

} // namespace woocommerce
