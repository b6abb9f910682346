#pragma once

#include "exchange/ShopKind.h"

namespace ebay {

// The shop kind "Ebay".
const ShopKind& kind();

} // namespace ebay
