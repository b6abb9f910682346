#pragma once

#include "exchange/ShopKind.h"

#include <QStringList>
#include <vector>

// The registered shop kinds. Kinds are compared exactly.
namespace shopkinds {

// The kinds in the order the kind box offers them.
const std::vector<const ShopKind*>& registered();
// Their names in that order.
const QStringList& all();
// The kind of a ShopArt text; nullptr for a text that is not a kind.
const ShopKind* find(const QString& kind);

// The kinds that come as files.
bool isFileKind(const QString& kind);

// The settings tabs in their order.
const std::vector<const SettingsTab*>& tabs();
// The tab of a kind; nullptr for a text that is not a kind.
const SettingsTab* tabFor(const QString& kind);

// The importer of the bridge script, the kinds' fallback.
ImporterEntry shopBridge();

} // namespace shopkinds
