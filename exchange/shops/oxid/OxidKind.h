#pragma once

#include "exchange/ShopKind.h"

namespace oxid {

// The shop kind "OXID".
const ShopKind& kind();

} // namespace oxid
