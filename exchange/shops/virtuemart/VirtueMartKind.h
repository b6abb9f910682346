#pragma once

#include "exchange/ShopKind.h"

namespace virtuemart {

// The shop kind "VirtueMart".
const ShopKind& kind();

} // namespace virtuemart
