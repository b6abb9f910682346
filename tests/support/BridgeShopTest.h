/*
 * Shared fixture for tests that import a shop through the bridge script. SetUp starts the Headless
 * harness, addShop writes a settings row pointing at a fresh BridgePeer and selects it in
 * ShopDefinitions, and the helpers read back AuftragImport rows, the statements the peer received,
 * files in the program folder and the import log. Members are built in declaration order, so h
 * must stay above shops, orders and options, which read from it.
 */
#pragma once

#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/OrderRows.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "fakes/BridgePeer.h"
#include "platform/db/Database.h"
#include "platform/net/Http.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the tests of the kinds read through the bridge script share.
namespace bridgetest {

inline QString q(const char* s)
{
    return QString::fromUtf8(s);
}

inline QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

inline const char* const kUser = "shop_ro";
// Holds a space, & and #, characters with special meaning in URL-encoded text.
inline const char* const kPassword = "s3cr&t #1";

using Cells = std::vector<std::pair<const char*, const char*>>;

// A shop of one kind on its own loopback bridge peer, imported through the window-free fixture.
class BridgeShopTest : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }

    db::Connection& erp() { return h.dm().ADOConnection1; }

    void addShop(const char* kind, const char* script, qint64 resume)
    {
        // Placeholders bind in list order; the database host and name are fixed, while domain,
        // user and password come from the peer and the constants.
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopDomain, ShopScriptPfad, "
                     "MySQLDatenbankHost, MySQLDatenbankBenutzer, MySQLDatenbankPasswort, MySQLDatenbankName, "
                     "ShopAbOrderNummer) VALUES (?, ?, ?, ?, 'localhost', ?, ?, 'shop', ?)"),
                   {shop, q(kind), peer->domain(), q(script), q(kUser), q(kPassword), resume});
        // Reopens the definitions so the newly inserted row becomes the selected shop.
        selectShop();
    }

    // A new peer for the shop, its resume number set back, no order rows.
    void restart(std::unique_ptr<BridgePeer> next, qint64 resume)
    {
        // The previous peer is destroyed here, when the pointer is replaced.
        peer = std::move(next);
        erp().exec(q("DELETE FROM AuftragImport"));
        // Without a WHERE clause this changes every settings row, which suits a fixture holding
        // one shop.
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ShopDomain=?, ShopAbOrderNummer=?"),
                   {peer->domain(), resume});
        selectShop();
    }

    void setResume(qint64 resume)
    {
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ShopAbOrderNummer=?"), {resume});
        selectShop();
    }

    void selectShop()
    {
        shops.open();
        // A failed locate fails the test; as an ASSERT in a helper it returns only from
        // selectShop.
        ASSERT_TRUE(shops.queryShops.locate(q("ShopBezeichnung"), shop));
    }

    qint64 resume()
    {
        // With one shop in the table this is its resume number.
        return erp().scalar(q("SELECT ShopAbOrderNummer FROM AuftragImportShopEinstellungen")).toLongLong();
    }

    QStringList column(const char* field)
    {
        QStringList values;
        // The field name is pasted into the SQL, so it must be a column name; sorting by OrderID,
        // then ShopItemID, gives a fixed order.
        QSqlQuery r = erp().exec(q("SELECT %1 FROM AuftragImport WHERE ShopBezeichnung=? ORDER BY OrderID, ShopItemID")
                                     .arg(q(field)),
                                 {shop});
        while (r.next())
            values.append(r.value(0).toString());
        return values;
    }

    void expectCells(const QString& itemId, const Cells& cells)
    {
        for (const auto& [field, value] : cells) {
            const QVariant v = erp().scalar(q("SELECT %1 FROM AuftragImport WHERE ShopItemID=?").arg(q(field)), {itemId});
            // Compared as text; a failure names the item id and the field.
            EXPECT_EQ(v.toString(), q(value)) << itemId.toStdString() << " " << field;
        }
    }

    QStringList statements() const
    {
        QStringList out;
        for (const auto& r : peer->requests())
            out.append(q(r.params.at("v6")));
        return out;
    }

    QString copy(const QString& name) const
    {
        QFile f(h.home() + name);
        // A missing file yields "<keine Datei>" instead of an empty string, so expectations can
        // tell the two apart.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<keine Datei>");
    }

    QStringList importLog() { return h.logFrom(q("Starte Import ")); }

    // The last import refused one order, naming the reason.
    void expectRefused(const char* order, const char* reason, const char* name)
    {
        const QStringList refused = importLog().filter(q("nicht importiert"));
        ASSERT_EQ(refused.size(), 1) << name;
        // Exactly one refusal line must appear, starting "Order <order> nicht importiert: " and
        // containing the reason; name labels every failure message.
        EXPECT_TRUE(refused.first().startsWith(q("Order ") + q(order) + q(" nicht importiert: "))) << name;
        EXPECT_TRUE(refused.first().contains(q(reason))) << name << ": " << refused.first().toStdString();
    }

    Headless h;
    const QString shop = q("Müller's Laden");
    std::unique_ptr<BridgePeer> peer = std::make_unique<BridgePeer>(kUser, kPassword);
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
    OrderRows orders{h.dm(), *h.program.GF, shops};
    AssignmentGrid grid;
    ColumnAssignment assignment{grid, shops, h.program.log};
    // Built once by an immediately called lambda: the program folder's defaults with connect and
    // stall timeouts cut to 5 seconds.
    http::Options options = [this] {
        http::Options o = http::Options::forProgramFolder(h.home());
        o.connectTimeoutSeconds = 5;
        o.stallTimeoutSeconds = 5;
        return o;
    }();
};

} // namespace bridgetest
