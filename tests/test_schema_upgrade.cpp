#include "core/DatabaseChecker.h"
#include "core/EmbeddedErp.h"
#include "core/ErpLayout.h"
#include "fakes/ErpLockHolder.h"
#include "support/Harness.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A fresh embedded ERP in a temporary folder, in the installation's layout.
class EmbeddedErp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connection gets a database file under the temporary home and the name "SQLite", so
        // every test starts from an empty file.
        erp.open({QString(), home.path() + QStringLiteral("VedirAdedar.db"), QString(), QString(),
                  QStringLiteral("SQLite")},
                 QString());
        // If the installation layout cannot be created, the test stops here instead of failing in
        // the upgrade.
        ASSERT_TRUE(erp::createEmbeddedWhenEmpty(erp));
    }
    void TearDown() override { erp.close(); }

    void upgrade()
    {
        // Each panel keeps only its last text, so the assertions see where the check ended.
        TDatabaseChecker checker(erp, [this](int panel, const QString& text) { panels[panel] = text; });
        checker.datenbankcheck();
    }

    QStringList rows(const QString& sql)
    {
        QStringList out;
        QSqlQuery q = erp.exec(sql);
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << q.value(i).toString();
            // Fields are joined with '|'. A NULL reads as an empty string, which is why a NULL
            // last column leaves a trailing '|'.
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    }

    QVariant value(const QString& sql, const QVariantList& params = {}) { return erp.scalar(sql, params); }

    TempHome home;
    db::Connection erp{QStringLiteral("upgrade")};
    QMap<int, QString> panels;
};

// Column order after the upgrade: the created ones, then the added ones by statement number.
std::vector<const erp::Column*> expectedOrder(const erp::Table& t)
{
    std::vector<const erp::Column*> cols;
    for (const erp::Column& c : t.columns)
        cols.push_back(&c);
    std::stable_sort(cols.begin(), cols.end(), [&t](const erp::Column* a, const erp::Column* b) {
        // Columns created with the table get key 0, and added ones their statement number.
        // Example: columns added by 3 (the table's createdBy), 40, 3 and 12 get keys 0, 40, 0 and
        // 12. The stable sort keeps catalogue order among equal keys, giving the order first,
        // third, fourth, second.
        auto key = [&t](const erp::Column* c) { return c->addedBy == t.createdBy ? 0 : c->addedBy; };
        return key(a) < key(b);
    });
    return cols;
}

QString declaredType(const erp::Column& c)
{
    if (c.kind == erp::Kind::Memo)
        return QStringLiteral("TEXT");
    return erp::sqlServerType(c);
}

} // namespace

TEST_F(EmbeddedErp, InstallationLayoutLacksWhatTheUpgradeAdds)
{
    // Before the upgrade the two shop tables are absent, and AuftragImport has fewer columns than
    // the final layout. The sysdat values concatenate to "R" + "DE" + "19.0".
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('ShopZB', 'ShopImportierteArtikel')"))
                  .toInt(),
              0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('AuftragImport')")).toInt(), 94 - 28);
    EXPECT_EQ(value(QStringLiteral("SELECT KuerzelRechnung || Laenderkuerzel || MWST01 FROM sysdat")).toString(),
              QStringLiteral("RDE19.0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ShopPreisberechnung")).toInt(), 9);
}

TEST_F(EmbeddedErp, UpgradeReachesTheFinalLayout)
{
    upgrade();
    EXPECT_EQ(panels.value(TDatabaseChecker::kResultPanel), QStringLiteral("Datenbankcheck vollstaendig OK"));
    EXPECT_EQ(panels.value(TDatabaseChecker::kStatementPanel),
              TDatabaseChecker::statementText(125, db::Dialect::Sqlite));

    QStringList catalogued;
    for (const erp::Table& t : erp::tables()) {
        const QString name = t.tableName();
        catalogued << name;
        // Columns are read in cid order and must match expectedOrder one by one.
        QSqlQuery q = erp.exec(QStringLiteral("SELECT name, type, pk, [notnull] FROM pragma_table_info(?) ORDER BY cid"),
                               {name});
        std::vector<QString> keyed(t.primaryKey.size());
        for (const erp::Column* c : expectedOrder(t)) {
            ASSERT_TRUE(q.next()) << qPrintable(name) << " lacks " << c->name;
            EXPECT_EQ(q.value(0).toString(), c->columnName()) << qPrintable(name);
            EXPECT_EQ(q.value(1).toString().toUpper(), declaredType(*c)) << qPrintable(name) << "." << c->name;
            // pk holds the 1-based position within the primary key. It fills keyed, which is then
            // compared with the catalogue's key order, and at() throws if the position exceeds the
            // catalogued key size.
            if (q.value(2).toInt() > 0)
                keyed.at(q.value(2).toUInt() - 1) = q.value(0).toString();
        }
        EXPECT_FALSE(q.next()) << qPrintable(name) << " has more columns";
        for (std::size_t i = 0; i < t.primaryKey.size(); ++i)
            EXPECT_EQ(keyed[i], QString::fromUtf8(t.primaryKey[i])) << qPrintable(name);

        // origin 'c' keeps only indexes made by CREATE INDEX and leaves out those SQLite creates
        // for primary key and UNIQUE constraints.
        QStringList indexes = rows(QStringLiteral("SELECT name FROM pragma_index_list('%1') WHERE origin = 'c' "
                                                  "ORDER BY name").arg(name));
        QStringList wanted;
        for (const erp::Index& i : t.indexes)
            wanted << QString::fromLatin1(i.name);
        wanted.sort();
        EXPECT_EQ(indexes, wanted) << qPrintable(name);

        QStringList fks = rows(QStringLiteral("SELECT [table], [from], [to], on_update, on_delete "
                                              "FROM pragma_foreign_key_list('%1')").arg(name));
        QStringList wantedFks;
        for (const erp::ForeignKey& f : t.foreignKeys)
            wantedFks << QStringLiteral("%1|%2|%3|CASCADE|CASCADE").arg(QString::fromLatin1(f.refTable),
                                                                        QString::fromLatin1(f.column),
                                                                        QString::fromLatin1(f.refColumn));
        EXPECT_EQ(fks, wantedFks) << qPrintable(name);
    }
    // SQLite's own tables (the planner figures) are not the ERP's.
    QStringList present = rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    present.sort(Qt::CaseInsensitive);
    catalogued.sort(Qt::CaseInsensitive);
    EXPECT_EQ(present, catalogued);
}

TEST_F(EmbeddedErp, FirstValuesFillOnlyOlderRowsAndASecondRunChangesNothing)
{
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt) VALUES (?, ?)"),
             {QStringLiteral("Alt"), QStringLiteral("Shopware")});
    erp.exec(QStringLiteral("INSERT INTO AuftragImport (ID, OrderID) VALUES (?, ?)"),
             {QStringLiteral("{6f1b0f7e-0000-4000-8000-000000000001}"), QStringLiteral("1001")});
    upgrade();

    // The shop row made before the upgrade gets 0 in each added column shown, and ApiUserName
    // stays NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT Shop_ID, AutomatischerImport, DefaultZahlungsbedingung, BonusArtikelnummer, "
                                  "RabattArtikelnummer, AlterspruefungArtikelnummer, RechnungTypeID, ApiUserName "
                                  "FROM AuftragImportShopEinstellungen")),
              QStringList{QStringLiteral("0|0|0|0|0|0|0|")});
    // The bonus total has no first value, its four siblings read 0.
    EXPECT_EQ(rows(QStringLiteral("SELECT ShopGesamtBonus IS NULL, ShopGesamtZahlungsRabatt, ShopGesamtNachnahmeGeb, "
                                  "ShopGesamtRabatt, ShopGesamtAlterspruefung, OrderVelmoZB, ShopItemPosition "
                                  "FROM AuftragImport")),
              QStringList{QStringLiteral("1|0|0|0|0|0|0")});

    const QString layout = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    const QStringList before = rows(layout);
    // total_changes() counts rows changed on this connection. Together with the sqlite_master
    // snapshot, an equal count shows that the second run wrote neither rows nor layout.
    const int changesBefore = value(QStringLiteral("SELECT total_changes()")).toInt();
    // Clearing the panels makes the final check reflect the second run only.
    panels.clear();
    upgrade();
    EXPECT_EQ(rows(layout), before);
    EXPECT_EQ(value(QStringLiteral("SELECT total_changes()")).toInt(), changesBefore);
    EXPECT_EQ(panels.value(TDatabaseChecker::kResultPanel), QStringLiteral("Datenbankcheck vollstaendig OK"));
}

TEST_F(EmbeddedErp, ShopRowsCascadeToPaymentMappingAndShopArticlesOnly)
{
    upgrade();
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung) VALUES (?)"),
             {QStringLiteral("Laden")});
    erp.exec(QStringLiteral("INSERT INTO ShopZB (ShopBezeichnung, ShopZahlungArt, VelmoZB) VALUES (?, ?, ?)"),
             {QStringLiteral("Laden"), QStringLiteral("paypal"), 4});
    erp.exec(QStringLiteral("INSERT INTO ShopImportierteArtikel (ShopBezeichnung, ShopArtikelnummer) VALUES (?, ?)"),
             {QStringLiteral("Laden"), QStringLiteral("A-1")});
    erp.exec(QStringLiteral("INSERT INTO ShopArtikel (ShopBezeichnung, Artikelnummer) VALUES (?, ?)"),
             {QStringLiteral("Laden"), QStringLiteral("A-1")});
    erp.exec(QStringLiteral("INSERT INTO AuftragImport (ID, ShopBezeichnung) VALUES (?, ?)"),
             {QStringLiteral("{6f1b0f7e-0000-4000-8000-000000000002}"), QStringLiteral("Laden")});

    // The payment method is a key that ignores letter case and trailing blanks.
    EXPECT_THROW(erp.exec(QStringLiteral("INSERT INTO ShopZB (ShopBezeichnung, ShopZahlungArt) VALUES (?, ?)"),
                          {QStringLiteral("Laden"), QStringLiteral("PayPal ")}),
                 db::DbError);
    // Rows of a shop that does not exist are refused.
    EXPECT_THROW(erp.exec(QStringLiteral("INSERT INTO ShopZB (ShopBezeichnung, ShopZahlungArt) VALUES (?, ?)"),
                          {QStringLiteral("Fremd"), QStringLiteral("paypal")}),
                 db::DbError);

    // Renaming a shop carries over to ShopZB and ShopImportierteArtikel, while AuftragImport keeps
    // the old name.
    erp.exec(QStringLiteral("UPDATE AuftragImportShopEinstellungen SET ShopBezeichnung = ? WHERE ShopBezeichnung = ?"),
             {QStringLiteral("Laden2"), QStringLiteral("Laden")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ShopBezeichnung FROM ShopZB")), QStringList{QStringLiteral("Laden2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ShopBezeichnung FROM ShopImportierteArtikel")),
              QStringList{QStringLiteral("Laden2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ShopBezeichnung FROM AuftragImport")), QStringList{QStringLiteral("Laden")});

    // Deleting the shop removes its ShopZB and ShopImportierteArtikel rows. ShopArtikel and
    // AuftragImport keep theirs.
    erp.exec(QStringLiteral("DELETE FROM AuftragImportShopEinstellungen WHERE ShopBezeichnung = ?"),
             {QStringLiteral("Laden2")});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ShopZB")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ShopImportierteArtikel")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ShopArtikel")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toInt(), 1);
}

TEST_F(EmbeddedErp, AStatementBlockedByAnotherClientsLockIsLoggedAndEndsTheUpgrade)
{
    QStringList log;
    TDatabaseChecker checker(erp, [this](int panel, const QString& text) { panels[panel] = text; },
                             [&log](const QString& line) { log.append(line); });
    {
        // A second client holds the database lock while the check runs, so the very first
        // statement times out.
        ErpLockHolder other(erp.database().databaseName());
        other.holdNow(12000);
        checker.datenbankcheck();
        ASSERT_TRUE(other.wasHeld());
    }
    // The timeout produces exactly one log line: the text, statement 1's text, then " / " and
    // further detail.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("Datenbankcheck abgebrochen, Zeitüberschreitung bei: ")
                                       + TDatabaseChecker::statementText(1, db::Dialect::Sqlite) + QStringLiteral(" / ")))
        << log.first().toStdString();
    EXPECT_EQ(panels.value(TDatabaseChecker::kResultPanel), QStringLiteral("Datenbankcheck abgebrochen"));
    EXPECT_EQ(panels.value(TDatabaseChecker::kStatementPanel), TDatabaseChecker::statementText(1, db::Dialect::Sqlite));

    // With the lock given back the next start's upgrade goes through; refusals stay silent.
    checker.datenbankcheck();
    checker.datenbankcheck();
    EXPECT_EQ(log.size(), 1);
    EXPECT_EQ(panels.value(TDatabaseChecker::kResultPanel), QStringLiteral("Datenbankcheck vollstaendig OK"));
    // The query succeeds only if the upgrade added this AuftragImport column.
    EXPECT_TRUE(erp.tryExec(QStringLiteral("SELECT AmazonLatestShipdate FROM AuftragImport")));
}

TEST(SchemaUpgradeAtStartup, EndsWithTheCheckTextAndTheInvoiceFolder)
{
    Harness h;
    // Starting the harnessed program runs the check, so its panels end as in a direct upgrade.
    h.start();
    EXPECT_EQ(h.form().statusPanelText(TDatabaseChecker::kResultPanel), QStringLiteral("Datenbankcheck vollstaendig OK"));
    EXPECT_EQ(h.form().statusPanelText(TDatabaseChecker::kStatementPanel),
              TDatabaseChecker::statementText(125, db::Dialect::Sqlite));
    EXPECT_EQ(h.dm().tableSysdat.KuerzelRechnung, QStringLiteral("R"));
    EXPECT_EQ(h.dm().tableSysdat.Laenderkuerzel, QStringLiteral("DE"));
    // The invoice folder is the home's BelegePDF/R/, where R matches the KuerzelRechnung read from
    // sysdat.
    EXPECT_EQ(h.program.ctx.Rechnungenpfad, h.home() + QStringLiteral("BelegePDF/R/"));

    QStringList lines = h.logLines();
    // The first log line naming the invoice path must end with the full expected path.
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [](const QString& l) { return l.contains(QStringLiteral("Rechnungenpfad: ")); });
    ASSERT_NE(it, lines.end());
    EXPECT_TRUE(it->endsWith(QStringLiteral("Rechnungenpfad: ") + h.home() + QStringLiteral("BelegePDF/R/")));
    EXPECT_TRUE(h.dm().ADOConnection1.isOpen());
    // The program's own connection is open and sees a column of the upgraded Mengenarten table.
    EXPECT_TRUE(h.dm().ADOConnection1.tryExec(QStringLiteral("SELECT ShopwareUnitID FROM Mengenarten")));
}
