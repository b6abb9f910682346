#pragma once

#include <QStringList>

namespace bridge {

// The target of every answer column by its title (the bridge column rules); "[-]" for a
// title no rule names. Titles are compared exactly.
QStringList bridgeAssignment(const QStringList& header);

} // namespace bridge
