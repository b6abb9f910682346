/*
 * Keeps the fixed table of shop kinds and answers questions about it by name. The table is built
 * on the first call into a function-local static, and the name list and the tab list are derived
 * from it once in the same way. Lookups walk the table in order and compare the given text exactly
 * with each kind's name, so a name that differs only in case finds nothing. Every query except
 * shopBridge goes through registered(), so a kind added there shows up in the name list and the
 * lookups, and in the tab list if its tab is new.
 */
#include "exchange/ShopKinds.h"

#include "exchange/bridge/BridgeImport.h"
#include "exchange/shops/auctionstudio/AuctionStudioKind.h"
#include "exchange/shops/ebay/EbayKind.h"
#include "exchange/shops/magento/MagentoKind.h"
#include "exchange/shops/magentojson/MagentoJsonKind.h"
#include "exchange/shops/oscommerce/OsCommerceKind.h"
#include "exchange/shops/oxid/OxidKind.h"
#include "exchange/shops/shopify/ShopifyKind.h"
#include "exchange/shops/shopware5/Shopware5Kind.h"
#include "exchange/shops/shopware6/Shopware6Kind.h"
#include "exchange/shops/spreadsheet/SpreadsheetKind.h"
#include "exchange/shops/virtuemart/VirtueMartKind.h"
#include "exchange/shops/woocommerce/WooCommerceKind.h"
#include "exchange/shops/xonic/XonicKind.h"
#include "exchange/shops/xtcommerce/XtCommerceKind.h"

#include <algorithm>

namespace shopkinds {

// The registration table: one line per kind, in the order the kind box offers them.
const std::vector<const ShopKind*>& registered()
{
    // Built on the first call and kept for the program's life. The pointers refer to the objects
    // each namespace's kind() returns, so those objects must outlive this table.
    static const std::vector<const ShopKind*> kinds = {
        &oscommerce::kind(),
        &xtcommerce::kind(),
        &xonic::kind(),
        &auctionstudio::kind(),
        &virtuemart::kind(),
        &ebay::kind(),
        &woocommerce::kind(),
        &magento::kind(),
        &magentojson::kind(),
        &shopify::kind(),
        &shopware5::kind(),
        &shopware6::kind(),
        &spreadsheet::kind(),
        &oxid::kind(),
    };
    return kinds;
}

const QStringList& all()
{
    // Filled once from registered() in the same order, so entry i names registered()[i].
    static const QStringList names = [] {
        QStringList l;
        for (const ShopKind* k : registered())
            l.append(QString::fromUtf8(k->name));
        return l;
    }();
    return names;
}

// Linear search, and the first exact match wins. If two kinds share a name, the later one can
// never be found.
const ShopKind* find(const QString& kind)
{
    for (const ShopKind* k : registered())
        if (kind == QLatin1String(k->name))
            return k;
    return nullptr;
}

bool isFileKind(const QString& kind)
{
    const ShopKind* k = find(kind);
    // Unknown text gives false, as does a known kind whose files flag is not set.
    return k && k->files;
}

const std::vector<const SettingsTab*>& tabs()
{
    // Each distinct tab is added once, compared by pointer, so several kinds that share one tab
    // object add it only once. The tabs are then ordered by position; std::sort is not stable, so
    // tabs with equal positions may come out in any order.
    static const std::vector<const SettingsTab*> t = [] {
        std::vector<const SettingsTab*> l;
        for (const ShopKind* k : registered())
            if (std::find(l.begin(), l.end(), k->tab) == l.end())
                l.push_back(k->tab);
        std::sort(l.begin(), l.end(), [](const SettingsTab* a, const SettingsTab* b) { return a->position < b->position; });
        return l;
    }();
    return t;
}

const SettingsTab* tabFor(const QString& kind)
{
    const ShopKind* k = find(kind);
    return k ? k->tab : nullptr;
}

ImporterEntry shopBridge()
{
    // A fresh entry is built on each call and is not part of registered(), so find and all never
    // see it. Its factory creates the bridge import with the ShopBridge entry for the services it
    // is given.
    return {"ShopBridge", nullptr, [](ExchangeServices& s) {
                return bridge::BridgeImport::create(s, bridge::BridgeImport::Entry::ShopBridge);
            }};
}

} // namespace shopkinds
