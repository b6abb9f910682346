#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/OrderRows.h"
#include "exchange/ShopDefinitions.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// The shop's earlier rows as an ERP that has been used for years may hold them.
class OrderLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start();
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt) VALUES (?, 'Shopware')"),
                   {shopName});
        const struct {
            const char* shop;
            const char* item; // nullptr: NULL
            const char* order;
        } history[] = {
            {"Laden", nullptr, "1"},    // a position without id
            {"Laden", "", "2"},         // an empty id
            {"Laden", "10", "3"},       // the same id twice
            {"Laden", "10", "3"},
            {"Laden", "A1", "4"},       // letter case
            {"Laden", "20 ", "5 "},     // a trailing blank
            {"Anderer", "30", "6"},     // another shop's row
            {"LADEN  ", "40", "7"},     // this shop, written in capitals with trailing blanks
            {"Laden", "NULL", nullptr}, // the text NULL, an order without id
        };
        int n = 0;
        for (const auto& r : history) {
            erp().exec(q("INSERT INTO AuftragImport (ID, ShopBezeichnung, ShopItemID, OrderID) VALUES (?, ?, ?, ?)"),
                       {QString::number(++n), q(r.shop), r.item ? QVariant(q(r.item)) : QVariant(),
                        r.order ? QVariant(q(r.order)) : QVariant()});
        }
        shops.open();
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), shopName));
        orders.openForShop();
    }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    // What the importers found before the look-ups went to the database: every key of the
    // shop's rows as text (NULL and empty left out), compared exactly.
    QSet<QString> keysOfAllRows(const char* field)
    {
        QSet<QString> keys;
        QSqlQuery r = erp().exec(q("SELECT %1 FROM AuftragImport WHERE ShopBezeichnung = ?").arg(q(field)), {shopName});
        while (r.next())
            keys.insert(r.value(0).toString());
        keys.remove(QString());
        return keys;
    }

    Harness h;
    QString shopName = q("Laden");
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
};

} // namespace

TEST_F(OrderLookupTest, DuplicateChecksAnswerAsTheShopsRowsSay)
{
    const struct {
        const char* id;
        bool shopItem;
        bool order;
    } cases[] = {
        {"10", true, false},   // held twice
        {"", false, false},    // empty ids are never known
        {"A1", true, false},
        {"a1", false, false},  // ids compare exactly, letter case included
        {"20 ", true, false},
        {"20", false, false},  // and trailing blanks
        {"30", false, false},  // another shop's id
        {"40", true, false},   // the shop name compares as the ERP compares it
        {"NULL", true, false}, // a text, not the missing value
        {"1", false, true},
        {"2", false, true},
        {"5 ", false, true},
        {"5", false, false},
        {"6", false, false},
        {"7", false, true},
        {"99", false, false},
    };
    QStringList all;
    QSet<QString> items;
    QSet<QString> orderIds;
    for (const auto& c : cases) {
        const QString id = q(c.id);
        EXPECT_EQ(orders.hasShopItem(id), c.shopItem) << c.id;
        EXPECT_EQ(orders.hasOrder(id), c.order) << c.id;
        all.append(id);
        if (c.shopItem)
            items.insert(id);
        if (c.order)
            orderIds.insert(id);
    }
    EXPECT_EQ(orders.knownShopItems(all), items);
    EXPECT_EQ(orders.knownOrders(all), orderIds);
    // The same answers as a look at every row of the shop gives.
    EXPECT_EQ(items, keysOfAllRows("ShopItemID").intersect(QSet<QString>(all.begin(), all.end())));
    EXPECT_EQ(orderIds, keysOfAllRows("OrderID").intersect(QSet<QString>(all.begin(), all.end())));
}

TEST_F(OrderLookupTest, WrittenRowsAreKnownAtOnceAndARolledBackOrderIsNot)
{
    const auto position = [](const char* order, const char* item) {
        return OrderPosition{{q("OrderID"), q(order)}, {q("ShopItemID"), q(item)}, {q("ShopNachname"), q("Muster")}};
    };
    OrderPosition broken = position("8002", "81");
    broken.insert(q("KeineSolcheSpalte"), 1);
    EXPECT_THROW(orders.writeOrder({position("8002", "80"), broken}), std::exception);
    EXPECT_TRUE(orders.knownShopItems({q("80"), q("81")}).isEmpty());
    EXPECT_FALSE(orders.hasOrder(q("8002")));

    orders.writeOrder({position("8001", "80"), position("8001", "81")});
    EXPECT_EQ(orders.knownShopItems({q("80"), q("81"), q("82")}), (QSet<QString>{q("80"), q("81")}));
    EXPECT_TRUE(orders.hasOrder(q("8001")));
}

TEST_F(OrderLookupTest, ManyIdsAtOnce)
{
    // More ids than one statement binds.
    QStringList ids;
    for (int i = 0; i < 2500; ++i)
        ids.append(QString::number(100000 + i));
    ids.append(q("10"));
    ids.append(q("40"));
    EXPECT_EQ(orders.knownShopItems(ids), (QSet<QString>{q("10"), q("40")}));
}
