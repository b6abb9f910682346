#pragma once

#include "exchange/ShopKind.h"

namespace xonic {

// The shop kind "XoniC".
const ShopKind& kind();

} // namespace xonic
