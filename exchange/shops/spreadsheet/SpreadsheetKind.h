#pragma once

#include "exchange/ShopKind.h"

namespace spreadsheet {

// The shop kind "ExcelDatei".
const ShopKind& kind();

} // namespace spreadsheet
