#pragma once

#include "exchange/ShopKind.h"

namespace shopify {

// The shop kind "shopify".
const ShopKind& kind();

} // namespace shopify
