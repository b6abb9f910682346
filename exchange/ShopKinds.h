#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The shop kinds and the settings tab each one shows. Kinds are compared exactly.
namespace shopkinds {

// The kinds in the order the kind box offers them.
const QStringList& all();

// The three kinds that come as files.
bool isFileKind(const QString& kind);

// Object name and caption of a settings tab.
struct Tab {
    const char* name;
    const char* caption;
};

// The eleven settings tabs in their order.
const std::vector<Tab>& tabs();

// The tab of a kind; nullptr for a text that is not a kind.
const Tab* tabFor(const QString& kind);

} // namespace shopkinds
