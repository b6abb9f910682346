/*
 * Tests ShopDefinitions in two ways. One is the file name derived from a shop's name. The other is
 * a shop row's Sonstige_Einstellungen, 'name|value' lines ended by CRLF, which are read into the
 * global settings when the row becomes current and written back on post.
 */
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(Shops, FileNameOfAShopKeepsOnlySafeCharacters)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"Mein Shop 1.0", "MeinShop10"}, {"../../etc/passwd", "etcpasswd"}, {"Müller & Söhne", "MüllerSöhne"},
                 {"a\\b:c*d", "abcd"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ShopDefinitions::dateinameFor(q(c.name)), q(c.file)) << c.name;
}

TEST(Shops, MalformedFurtherSettingsReadAsDefaultsAndTheNextSaveWritesSoundValues)
{
    Headless h;
    h.start();
    db::Connection& erp = h.dm().ADOConnection1;
    const QString longName = q("Ein sehr langer Shopname mit Überlänge");
    erp.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, Sonstige_Einstellungen) "
               "VALUES ('Kaputt', 'Shopware', ?)"),
             {q("VerwendeExpliziteArtikel|x\r\nLangtextMitArtikelset|1\r\nMontagSchnitt|25:99\r\n")});
    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    // Hooks the settings refresh onto scrolling, so open() loads them for the first row.
    shops.queryShops.afterScroll = [&] { shops.refreshSettingsAndPaths(); };
    shops.open();

    TGF& gf = *h.program.GF;
    EXPECT_EQ(gf.RSE.VerwendeExpliziteArtikel, 0);
    EXPECT_EQ(gf.RSE.LangtextMitArtikelset, 1);
    EXPECT_EQ(gf.RSE.MontagSchnitt, QTime(15, 0));
    EXPECT_EQ(h.logLines().filter(q("Sonstige_Einstellungen: ")).size(), 2);
    EXPECT_EQ(shops.Exportpfad, h.program.ctx.ExportShopArtikelpfad + q("Kaputt/"));
    // The refresh also creates the shop's export folder.
    EXPECT_TRUE(QFileInfo(shops.Exportpfad).isDir());
    EXPECT_EQ(shops.GrdDatei, shops.Exportpfad + q("Kaputt.GRD"));

    // Posting writes the repaired values back, with the shop name cut to 25 characters in its
    // column and in the settings text.
    shops.queryShops.setValue(q("ShopBezeichnung"), longName);
    shops.queryShops.post();
    const QString stored = erp.scalar(q("SELECT Sonstige_Einstellungen FROM AuftragImportShopEinstellungen")).toString();
    EXPECT_TRUE(stored.contains(q("VerwendeExpliziteArtikel|0\r\n")));
    EXPECT_TRUE(stored.contains(q("MontagSchnitt|15:00:00\r\n")));
    EXPECT_TRUE(stored.contains(q("ShopBezeichnung|") + longName.left(25) + q("\r\n")));
    EXPECT_EQ(erp.scalar(q("SELECT ShopBezeichnung FROM AuftragImportShopEinstellungen")).toString(), longName.left(25));
}
