#pragma once

#include "exchange/ShopKind.h"

namespace shopware5 {

// The shop kind "Shopware".
const ShopKind& kind();

} // namespace shopware5
