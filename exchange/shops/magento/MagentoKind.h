#pragma once

#include "exchange/ShopKind.h"

namespace magento {

// The shop kind "Magento".
const ShopKind& kind();

} // namespace magento
