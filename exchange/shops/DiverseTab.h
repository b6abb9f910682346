#pragma once

#include "exchange/ShopKind.h"

// The settings tab that the bridge-script kinds and Auction Studio share.
const SettingsTab& diverseTab();
