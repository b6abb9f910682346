#include "exchange/ShopKinds.h"

#include <utility>
#include <vector>

namespace shopkinds {
namespace {

const std::vector<std::pair<const char*, const char*>> kTabOfKind = {
    {"osCommerce", "TabDiverse"},   {"xtCommerce", "TabDiverse"},
    {"XoniC", "TabDiverse"},        {"AuctionStudio", "TabDiverse"},
    {"VirtueMart", "TabVirtueMart"}, {"Ebay", "TabEbay"},
    {"WordPressWooCommerce", "TabWooCommerce"}, {"Magento", "TabMagento"},
    {"MagentoViaJson", "TabMagentoViaJSON"}, {"shopify", "TabShopify"},
    {"Shopware", "TabShopware"},    {"Shopware6", "TabShopware6"},
    {"ExcelDatei", "TabXLS"},       {"OXID", "TabOxid"},
};

} // namespace

const QStringList& all()
{
    static const QStringList kinds = [] {
        QStringList l;
        for (const auto& [kind, tab] : kTabOfKind)
            l.append(QString::fromLatin1(kind));
        return l;
    }();
    return kinds;
}

bool isFileKind(const QString& kind)
{
    return kind == QLatin1String("AuctionStudio") || kind == QLatin1String("Ebay")
        || kind == QLatin1String("ExcelDatei");
}

const std::vector<Tab>& tabs()
{
    static const std::vector<Tab> t = {
        {"TabShopify", "Shopify"},          {"TabWooCommerce", "WooCommerce"},
        {"TabOxid", "OXID"},                {"TabXLS", "XLS (Excel)"},
        {"TabEbay", "Ebay (csv)"},          {"TabMagento", "Magento"},
        {"TabMagentoViaJSON", "Magento via JSON"}, {"TabVirtueMart", "VirtueMart"},
        {"TabShopware", "Shopware"},        {"TabDiverse", "Diverse"},
        {"TabShopware6", "Shopware 6"},
    };
    return t;
}

const Tab* tabFor(const QString& kind)
{
    for (const auto& [k, tab] : kTabOfKind) {
        if (kind != QLatin1String(k))
            continue;
        for (const Tab& t : tabs())
            if (qstrcmp(t.name, tab) == 0)
                return &t;
    }
    return nullptr;
}

} // namespace shopkinds
