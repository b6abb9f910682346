#pragma once

#include "exchange/ShopKind.h"

namespace magentojson {

// The shop kind "MagentoViaJson".
const ShopKind& kind();

} // namespace magentojson
