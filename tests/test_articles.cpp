/*
 * Tests the shop article export against an embedded ERP database: the price rules that turn ERP
 * prices into a shop net price, the per-shop article list, the CSV files for articles, set links
 * and set descriptions, the saved grid layout, mass changes, and uploads over FTPS and SFTP to
 * loopback servers. The Articles fixture seeds five articles, two sets with their positions, a
 * manufacturer, a deposit type and one shop with prefix "X-", then opens ShopDefinitions, whose
 * settings and paths the exporter and uploader read. Tests that change shop settings in the
 * database refresh shops.queryShops before the next export or upload so the new values are seen.
 * Log checks strip the leading date and time with texts() and compare only the message.
 */
#include "support/Harness.h"
#include "support/Waiting.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/articles/ArticleExport.h"
#include "exchange/articles/FtpUpload.h"
#include "exchange/articles/ShopArticleList.h"
#include "fakes/FtpServer.h"
#include "fakes/SftpServer.h"
#include "fakes/TestCa.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Turns UTF-8 literals, including the umlauts in expected log texts, into QString.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// The log lines without their date and time.
QStringList texts(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        out.append(line.section(QLatin1Char(' '), 2));
    return out;
}

// The program on a temporary folder with an embedded ERP holding a few articles and sets, and
// one shop with article number prefix.
class Articles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Started before any insert, since every statement below runs on its connection.
        h.start();
        // A-1 carries every field the computed columns use: a title with quotes, net and gross
        // price for the tax amount, quantity factor 0.5 with unit kg, manufacturer, deposit type,
        // and tax key 1, which the file shows as rate 19.
        insertArticle({{"Artikelnummer", q("A-1")}, {"Artikelueberschrift", q("Becher \"Klassik\"")},
                       {"Artikelbeschreibung", q("Text")}, {"ArtderMenge", q("Beutel")}, {"Verkaufspreis", 19.99},
                       {"VerkaufspreisBrutto", 23.79}, {"Rabattpreis2", 15.5}, {"VGPFaktor", 0.5},
                       {"VGPMengenart", q("kg")}, {"ShopQuelle", 1}, {"rabattierfaehig", 1}, {"MWStKey", 1},
                       {"Hersteller", q("ACME")}, {"PfandArt", q("Flasche")}, {"ArtikelSet", 0}});
        // A-2 is not discountable, has tax key 9, which the file leaves empty, and the unit "[-]",
        // for which the title with content gets no quantity suffix.
        insertArticle({{"Artikelnummer", q("A-2")}, {"Artikelueberschrift", q("Teller")}, {"Verkaufspreis", 5.0},
                       {"VGPMengenart", q("[-]")}, {"ShopQuelle", 1}, {"rabattierfaehig", 0}, {"MWStKey", 9},
                       {"ArtikelSet", 0}});
        // ShopQuelle 0 keeps A-3 out of the candidate list and the export, even where a
        // ShopArtikel row names it.
        insertArticle({{"Artikelnummer", q("A-3")}, {"Artikelueberschrift", q("Intern")}, {"Verkaufspreis", 1.0},
                       {"ShopQuelle", 0}, {"ArtikelSet", 0}});
        // S-1 is a shop set whose description (leading space, semicolon, quotes, trailing line
        // break) and group with a semicolon test quoting in the set description file.
        insertArticle({{"Artikelnummer", q("S-1")}, {"Artikelueberschrift", q("Set-Titel")},
                       {"Artikelbeschreibung", q(" Set; mit \"Zitat\"\r\n")}, {"Warengruppe", q("Haus;Garten")},
                       {"Verkaufspreis", 30.0}, {"ShopQuelle", 1}, {"ArtikelSet", 1}});
        // S-2 is a set hidden from the shop; its position still shows in the set-links file and
        // its long text is still built.
        insertArticle({{"Artikelnummer", q("S-2")}, {"Artikelueberschrift", q("Verborgen")}, {"ShopQuelle", 0},
                       {"ArtikelSet", 1}});
        // S-1 holds two A-1 and one A-2, S-2 three A-2; these quantities appear in the set texts.
        erp().exec(q("INSERT INTO ArtikelSetPositionen (ReferenzArtikelnummer, PosNr, Artikelnummer, Menge) VALUES "
                     "('S-1', 1, 'A-1', 2), ('S-1', 2, 'A-2', 1), ('S-2', 1, 'A-2', 3)"));
        erp().exec(q("INSERT INTO Hersteller (Hersteller, HerstellerID, HerstellerURL) VALUES ('ACME', 'H1', "
                     "'https://acme.example')"));
        erp().exec(q("INSERT INTO Pfandarten (PfandArt, PfandWert, PfandwertEK) VALUES ('Flasche', 0.25, 0.1)"));
        // The one shop, with prefix "X-" and FTP off; exportFor fills in the transfer settings
        // later.
        erp().exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, Artikelnummerpraefix, "
                     "FTP_aktiv) VALUES ('Mein Shop', 'Shopware', 'X-', 0)"));
        // The shop row is inserted before these calls so the settings and paths they load, such as
        // Exportpfad and GrdDatei, can come from it.
        shops.open();
        shops.refreshSettingsAndPaths();
    }

    // Builds one parameterized INSERT with a "?" per column and binds the values in the order
    // given, so doubles, ints and strings keep their types; only the column names are pasted into
    // the statement.
    void insertArticle(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        QStringList names;
        QStringList marks;
        QVariantList params;
        for (const auto& [name, value] : values) {
            names.append(QString::fromUtf8(name));
            marks.append(q("?"));
            params.append(value);
        }
        erp().exec(q("INSERT INTO Artikel (") + names.join(QLatin1Char(',')) + q(") VALUES (")
                       + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                   params);
    }

    db::Connection& erp() { return h.dm().ADOConnection1; }
    TGF& gf() { return *h.program.GF; }

    // Points the shop at a loopback server (user "shop", password "geheim", folder "/in/"),
    // writes the article file and returns its path.
    QString exportFor(quint16 port, int ftpSsl)
    {
        // FTP_SSL picks the transfer: the tests pass 1 with the FTPS server and 2 with the SFTP
        // server; passive and binary mode are switched on for both.
        erp().exec(q("UPDATE AuftragImportShopEinstellungen SET FTP_SERVER='127.0.0.1', FTP_Benutzer='shop', "
                     "FTP_Passwort='geheim', FTP_Port=?, FTP_Pfad='/in/', FTP_SSL=?, FTP_Passiv=1, FTP_Binary=1"),
                   {port, ftpSsl});
        // Refreshes the shop query so the exporter and uploader built afterwards read the new
        // settings.
        shops.queryShops.refresh();
        articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
        // The file written here is the set-links file, whose path the caller uploads.
        return exporter.AdvToolBarButton8Click();
    }

    Harness h;
    // Declared after h, so h is constructed first and shops can take its context, log, connection
    // and GF.
    ShopDefinitions shops{h.program.ctx, h.program.log, h.dm().ADOConnection1, *h.program.GF};
};

} // namespace

TEST(PriceRules, EachRuleGivesItsPriceAndParameter)
{
    // Six distinct ERP prices, so the value each rule returns shows which one it took.
    const articles::ErpPrices erp{19.99, 18.0, 17.0, 16.0, 15.0, 14.0};
    const struct {
        int rule;
        double price;
        double parameter;
        double expectedPrice;
        double expectedParameter;
    } cases[] = {
        {0, 12.5, 10, 12.5, 0},   {1, 12.5, 10, 19.99, 0}, {2, 0, 0, 18.0, 0},    {4, 0, 3, 16.0, 0},
        {6, 0, 0, 14.0, 0},       {7, 0, 10, 17.99, 10},  {8, 0, 10, 18.0, 10},  {-1, 12.5, 10, 12.5, 0},
        {9, 12.5, 10, 12.5, 10},
    };
    // Rules 1, 2, 4 and 6 take the ERP price at that position (19.99, 18.0, 16.0, 14.0) and drop
    // the parameter, ignoring the typed 12.5; rule 0 and the unknown rule -1 keep the typed price
    // and drop the parameter; with parameter 10 rule 7 gives 17.99 and rule 8 gives 18.0, both
    // keeping 10; rule 9 keeps price and parameter.
    for (const auto& c : cases) {
        const articles::PriceOutcome out = articles::applyPriceRule(c.rule, c.price, c.parameter, erp);
        EXPECT_DOUBLE_EQ(out.ShopVKNetto, c.expectedPrice) << "rule " << c.rule;
        EXPECT_DOUBLE_EQ(out.BerechnungsParameter, c.expectedParameter) << "rule " << c.rule;
    }
    // A rule that picks an ERP price gives 0 from default-built ErpPrices, here rule 3.
    EXPECT_DOUBLE_EQ(articles::applyPriceRule(3, 9, 0, articles::ErpPrices{}).ShopVKNetto, 0);
}

TEST_F(Articles, ListAddsCandidatesWithPrefixAndAppliesRulesToSelectedRows)
{
    // The same data set is handed to the recompute later, after the ERP price has changed.
    DataSet queryArtikel;
    queryArtikel.open(erp(), q("SELECT Artikelnummer, Verkaufspreis, Rabattpreis1, Rabattpreis2, Rabattpreis3, "
                               "Rabattpreis4, Rabattpreis5 FROM Artikel"));
    articles::ShopArticleList list(erp(), shops);
    list.takePriceSnapshot(queryArtikel);
    list.open();
    QStringList candidates;
    for (const auto& c : list.candidates)
        candidates.append(c.Artikelnummer);
    EXPECT_EQ(candidates, (QStringList{q("A-1"), q("A-2"), q("S-1")})); // A-3 and S-2 are not for shops

    // The selection names A-1 twice; only two rows result, and both leave the candidates, leaving
    // S-1.
    list.MarkierteArtikelhinzufgen1Click({q("A-1"), q("A-2"), q("A-1")});
    ASSERT_EQ(list.queryShopArtikel.recordCount(), 2);
    EXPECT_EQ(list.candidates.size(), 1u);
    ASSERT_TRUE(list.queryShopArtikel.locate(q("Artikelnummer"), q("A-1")));
    // New rows get the shop's prefix in front of the ERP number and a net price of 0 until a rule
    // is set.
    EXPECT_EQ(list.queryShopArtikel.text(q("ShopArtikelnummer")), q("X-A-1"));
    EXPECT_DOUBLE_EQ(list.queryShopArtikel.value(q("ShopVKNetto")).toDouble(), 0);
    // Typed in a second time, the same article is refused by the list's key.
    list.queryShopArtikel.append();
    list.queryShopArtikel.setValue(q("Artikelnummer"), q("A-1"));
    EXPECT_THROW(list.queryShopArtikel.post(), db::DbError);
    list.queryShopArtikel.cancel();

    // A-1 gets rule 7, which keeps a parameter, and A-2 rule 3, which takes Rabattpreis2 and keeps
    // none.
    list.setPreisBerechnung({q("A-1")}, 7);
    list.setPreisBerechnung({q("A-2")}, 3);
    using R = articles::ShopArticleList::ParameterResult;
    // The second argument says whether the input was confirmed, the third is the typed text:
    // unconfirmed gives Cancelled, empty text Empty, non-numeric NotANumber; only the last call,
    // on both rows, changes anything.
    EXPECT_EQ(list.Berechnungsparameterndern1Click({q("A-1")}, false, q("10")), R::Cancelled);
    EXPECT_EQ(list.Berechnungsparameterndern1Click({q("A-1")}, true, QString()), R::Empty);
    EXPECT_EQ(list.Berechnungsparameterndern1Click({q("A-1")}, true, q("zehn")), R::NotANumber);
    EXPECT_EQ(list.Berechnungsparameterndern1Click({q("A-1"), q("A-2")}, true, q("10")), R::Set);

    // Reads the stored rows straight from the table, so the checks see what was written rather
    // than the list's buffer.
    QSqlQuery rows = erp().exec(q("SELECT Artikelnummer, ShopArtikelnummer, PreisBerechnung, ShopVKNetto, "
                                  "BerechnungsParameter FROM ShopArtikel WHERE ShopBezeichnung='Mein Shop' "
                                  "ORDER BY Artikelnummer"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(2).toInt(), 7);
    // Rule 7 with parameter 10 on Verkaufspreis 19.99 is stored as 17.99.
    EXPECT_DOUBLE_EQ(rows.value(3).toDouble(), 17.99);
    EXPECT_DOUBLE_EQ(rows.value(4).toDouble(), 10);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(1).toString(), q("X-A-2"));
    EXPECT_DOUBLE_EQ(rows.value(3).toDouble(), 0); // Rabattpreis2 of A-2 is empty
    EXPECT_DOUBLE_EQ(rows.value(4).toDouble(), 0); // rules below 7 keep no parameter
    rows.finish();

    // The list keeps its price until everything is computed again from fresh ERP prices.
    erp().exec(q("UPDATE Artikel SET Verkaufspreis = 29.99 WHERE Artikelnummer = 'A-1'"));
    // Recomputes every row: A-1, with Verkaufspreis now 29.99, rule 7 and parameter 10, gets
    // 26.99.
    list.btnArtikelneuberechnenClick(queryArtikel);
    EXPECT_NEAR(erp().scalar(q("SELECT ShopVKNetto FROM ShopArtikel WHERE Artikelnummer='A-1'")).toDouble(), 26.99, 1e-9);

    // Removing A-2 deletes its ShopArtikel row and puts it back among the candidates, next to S-1.
    list.MarkierteArtikelentfernen1Click({q("A-2")});
    EXPECT_EQ(erp().scalar(q("SELECT COUNT(*) FROM ShopArtikel")).toInt(), 1);
    EXPECT_EQ(list.candidates.size(), 2u);
}

TEST_F(Articles, ArticleFileFollowsTheLayoutByteForByte)
{
    // A-1 is the only article with a shop row, so only it gets a ShopArtikelnummer and the rule-7
    // price 17.99; A-2 and S-1 fall back to their Verkaufspreis.
    erp().exec(q("INSERT INTO ShopArtikel (ShopBezeichnung, Artikelnummer, ShopArtikelnummer, PreisBerechnung, "
                 "ShopVKNetto, BerechnungsParameter) VALUES ('Mein Shop', 'A-1', 'X-A-1', 7, 17.99, 10)"));
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
    std::vector<layout::Column> columns;
    for (const char* field : {"Artikelnummer", "Artikelueberschrift", "Artikelbeschreibung", "Verkaufspreis",
                              "rabattierfaehig", "MWStSatz", "ArtikelueberschriftMitInhalt",
                              "BerechneterVerkaufspreisNetto", "ShopArtikelnummer", "HerstellerURL", "PfandWert",
                              "Datum", "ArtikelnummerMitPraefix"})
        columns.push_back({q(field), q(field), 0});
    // The tilde in a title is written as a space in the file's header line.
    columns[1].title = q("Titel~Name");

    // Sorted by Artikelnummer descending, so rows come S-1, A-2, A-1; A-3 and S-2 are left out.
    const QString path = exporter.AdvToolBarButton1Click(columns, q("Artikelnummer DESC"));
    // The file name carries the same time stamp as the Datum column, and writing the article file
    // also sets the set-links file name with that stamp.
    EXPECT_EQ(path, shops.Exportpfad + q("ShopArtikel_2026_12_10_10_00_17.csv"));
    EXPECT_EQ(exporter.ExportdateiArtikelsetverknuepfungen,
              shops.Exportpfad + q("Artikelsetverknuepfungen_2026_12_10_10_00_17.csv"));
    // Header and text cells are quoted with inner quotes doubled, empty values get no quotes,
    // numbers use a decimal comma, booleans read True or False; memo fields show as a marker,
    // mixed case for A-2 whose description is empty; S-1's title with content keeps three trailing
    // spaces, A-2's unit "[-]" adds nothing, A-1's gives "0,5 kg Beutel"; a lone line break ends
    // the file.
    const QByteArray expected =
        "\xEF\xBB\xBF\"Artikelnummer\";\"Titel Name\";\"Artikelbeschreibung\";\"Verkaufspreis\";\"rabattierfaehig\";"
        "\"MWStSatz\";\"ArtikelueberschriftMitInhalt\";\"BerechneterVerkaufspreisNetto\";\"ShopArtikelnummer\";"
        "\"HerstellerURL\";\"PfandWert\";\"Datum\";\"ArtikelnummerMitPraefix\"\r\n"
        "\"S-1\";\"Set-Titel\";\"(WIDEMEMO)\";\"30\";;;\"Set-Titel   \";\"30\";;;\"0\";\"10.12.2026\";\"X-S-1\"\r\n"
        "\"A-2\";\"Teller\";\"(WideMemo)\";\"5\";\"False\";;\"Teller\";\"5\";;;\"0\";\"10.12.2026\";\"X-A-2\"\r\n"
        "\"A-1\";\"Becher \"\"Klassik\"\"\";\"(WIDEMEMO)\";\"19,99\";\"True\";\"19\";"
        "\"Becher \"\"Klassik\"\" 0,5 kg Beutel\";\"17,99\";\"X-A-1\";\"https://acme.example\";\"0,25\";"
        "\"10.12.2026\";\"X-A-1\"\r\n"
        "\r\n";
    EXPECT_EQ(fileBytes(path), expected);
    // The creation is logged with the full path.
    EXPECT_TRUE(texts(h.logLines()).contains(q("Datei wurde erstellt: ") + path));
}

// The cells of one line of an article file: ";" between values, double quotes around a value
// with inner quotes doubled.
QStringList csvCells(const QString& line)
{
    // Starts with one empty cell, so an empty line gives one empty cell and each separator outside
    // quotes opens the next.
    QStringList cells{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A doubled quote inside a quoted value adds one quote and skips the second: the text
        // "x""y";z gives the cells x"y and z.
        if (c == QLatin1Char('"') && quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
            cells.last() += line[++i];
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(';') && !quoted)
            cells.append(QString());
        else
            cells.last() += c;
    }
    return cells;
}

TEST_F(Articles, ComputedFieldsReadTheSameInTheGridAsInTheFile)
{
    erp().exec(q("INSERT INTO ShopArtikel (ShopBezeichnung, Artikelnummer, ShopArtikelnummer, PreisBerechnung, "
                 "ShopVKNetto, BerechnungsParameter) VALUES ('Mein Shop', 'A-1', 'X-A-1', 7, 17.99, 10)"));
    // Gives A-1 a variant parent so VarianteVonANmitPraefix has a value to prefix.
    erp().exec(q("UPDATE Artikel SET VarianteVonAN = 'A-0' WHERE Artikelnummer = 'A-1'"));
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
    // Artikelnummer first, then every computed field in the order exportComputedFields returns
    // them, which the header must repeat.
    std::vector<layout::Column> columns{{q("Artikelnummer"), q("Artikelnummer"), 0}};
    for (const QString& field : articles::exportComputedFields())
        columns.push_back({field, field, 0});
    // mid(3) drops the three-byte UTF-8 byte order mark before decoding.
    const QStringList lines = QString::fromUtf8(fileBytes(exporter.AdvToolBarButton1Click(columns, q("Artikelnummer"))).mid(3))
                                  .split(q("\r\n"));
    ASSERT_EQ(lines.size(), 6); // titles, A-1, A-2, S-1, the closing line break
    // The header, minus the Artikelnummer title, lists the computed fields in order.
    EXPECT_EQ(csvCells(lines[0]).mid(1), articles::exportComputedFields());

    // A-1 as the rules work it out.
    const struct {
        const char* field;
        const char* text;
    } expected[] = {
        {"Datum", "10.12.2026"},
        {"Uhrzeit", "10:00:17"},
        {"DatumUhrzeit", "10.12.2026 10:00:17"},
        {"MWStSatz", "19"},
        {"MengenInhaltFaktor", "2"},
        {"MWSt", "3,8"}, // the tax amount, gross minus net: not the rate
        {"ArtikelueberschriftMitInhalt", "Becher \"Klassik\" 0,5 kg Beutel"},
        {"PfandWert", "0,25"},
        {"PfandwertEK", "0,1"},
        {"ShopArtikelnummer", "X-A-1"},
        {"ArtikelnummerMitPraefix", "X-A-1"},
        {"VarianteVonANmitPraefix", "X-A-0"},
        {"BerechneterVerkaufspreisNetto", "17,99"},
        {"HerstellerID", "H1"},
        {"HerstellerURL", "https://acme.example"},
    };
    // Cells are found by title, so the expected entries need no column order; a missing title
    // gives index -1, for which value() returns an empty string and the check fails. For A-1, MWSt
    // 3,8 is gross 23.79 minus net 19.99, and MengenInhaltFaktor 2 goes with VGPFaktor 0.5.
    const QStringList titles = csvCells(lines[0]);
    const QStringList a1 = csvCells(lines[1]);
    ASSERT_EQ(a1.value(0), q("A-1"));
    for (const auto& e : expected)
        EXPECT_EQ(a1.value(titles.indexOf(q(e.field))), q(e.text)) << e.field;

    // The grid's computed columns give every row's file texts.
    exporter.openExportDataset();
    DataSet& ds = exporter.queryExportCSV;
    ASSERT_EQ(ds.recordCount(), 3);
    for (int line = 1; line <= 3; ++line) {
        const QStringList cells = csvCells(lines[line]);
        ASSERT_TRUE(ds.locate(q("Artikelnummer"), cells[0]));
        // For each row, computedText must give the file's cell text for every computed column, so
        // grid and file show the same values.
        for (int i = 1; i < cells.size(); ++i)
            EXPECT_EQ(exporter.computedText(columns[static_cast<std::size_t>(i)].field, ds.currentRow()), cells[i])
                << cells[0].toStdString() << " " << columns[static_cast<std::size_t>(i)].field.toStdString();
    }
    // Field names are matched without regard to case.
    EXPECT_EQ(exporter.computedText(q("mwst"), ds.currentRow()), exporter.computedText(q("MWSt"), ds.currentRow()));
    EXPECT_EQ(exporter.computedText(q("Artikelnummer"), 0), QString()); // a data field is not computed
}

TEST_F(Articles, OnlyListedArticlesWhenTheShopSaysSo)
{
    erp().exec(q("INSERT INTO ShopArtikel (ShopBezeichnung, Artikelnummer) VALUES ('Mein Shop', 'A-2'), "
                 "('Mein Shop', 'A-3'), ('Anderer', 'A-1')"));
    // With explicit articles on, only this shop's ShopArtikel rows count: A-3 there is still left
    // out by ShopQuelle 0, and A-1 belongs to another shop, leaving A-2.
    gf().RSE.VerwendeExpliziteArtikel = 1;
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
    const QString path = exporter.AdvToolBarButton1Click({{q("Artikelnummer"), q("Artikelnummer"), 0}});
    EXPECT_EQ(fileBytes(path), QByteArray("\xEF\xBB\xBF\"Artikelnummer\"\r\n\"A-2\"\r\n\r\n"));
}

TEST_F(Articles, SetFilesKeepTheirFormAndQuoteWhatWouldBreakALine)
{
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
    // The argument is the sort order; all four columns are quoted, and S-2's position is listed
    // although that set is hidden from the shop.
    const QString links = exporter.AdvToolBarButton8Click(q("ReferenzArtikelnummer,PosNr"));
    EXPECT_EQ(fileBytes(links), QByteArray("\xEF\xBB\xBF\"ReferenzArtikelnummer\";\"PosNr\";\"Artikelnummer\";\"Menge\"\r\n"
                                           "\"S-1\";\"1\";\"A-1\";\"2\"\r\n\"S-1\";\"2\";\"A-2\";\"1\"\r\n"
                                           "\"S-2\";\"1\";\"A-2\";\"3\"\r\n\r\n"));

    // Set descriptions use another form: lowercase unquoted titles, and values quoted only when
    // they hold a semicolon, a quote or a line break.
    const QString sets = exporter.AdvToolBarButton6Click();
    EXPECT_TRUE(sets.endsWith(q("ExportArtikelsetsBeschreibung_2026_12_10_10_00_17.csv")));
    // Only S-1 appears; its description is followed by a blank line, "bestehend aus:" and per
    // position the unit, quantity, title and number in brackets, then that article's own
    // description; A-2 has no unit, which leaves a leading space.
    EXPECT_EQ(fileBytes(sets),
              QByteArray("\xEF\xBB\xBF"
                         "artikelnummer;warengruppe;warenuntergruppe;hersteller;artdermenge;artikelueberschrift;"
                         "verkaufspreis;gewicht;laenge;breite;hoehe;volumen;artikeldatei1;artikeldatei2;artikeldatei3;"
                         "artikeldatei4;artikeldatei5;artikelbeschreibung\r\n"
                         "S-1;\"Haus;Garten\";;;;Set-Titel;30;;;;;;;;;;;"
                         "\" Set; mit \"\"Zitat\"\"\r\n\r\nbestehend aus:\r\nBeutel 2 Becher \"\"Klassik\"\" (A-1)\r\n"
                         "Text\r\n 1 Teller (A-2)\r\n\"\r\n"));
}

TEST_F(Articles, SetLongTextsListThePositions)
{
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
    // Every article starts with 'alt' to show which rows get rewritten or cleared.
    erp().exec(q("UPDATE Artikel SET LangtextMitArtikelset = 'alt'"));
    gf().RSE.LangtextMitArtikelset = 0;
    // With the switch off, the update changes nothing.
    exporter.UpdateLangtexteFuerArtikelset();
    EXPECT_EQ(erp().scalar(q("SELECT LangtextMitArtikelset FROM Artikel WHERE Artikelnummer='A-1'")).toString(), q("alt"));

    gf().RSE.LangtextMitArtikelset = 1;
    // Preparing the page with the switch on rebuilds the long texts: a set's description trimmed,
    // then one line per position as quantity, title and number; S-2, without description, starts
    // with a line break, and A-1, not a set, is cleared to NULL.
    exporter.prepareExportPage();
    EXPECT_EQ(erp().scalar(q("SELECT LangtextMitArtikelset FROM Artikel WHERE Artikelnummer='S-1'")).toString(),
              q("Set; mit \"Zitat\"\r\n2 Becher \"Klassik\" (A-1)\r\n1 Teller (A-2)"));
    EXPECT_EQ(erp().scalar(q("SELECT LangtextMitArtikelset FROM Artikel WHERE Artikelnummer='S-2'")).toString(),
              q("\r\n3 Teller (A-2)"));
    EXPECT_TRUE(erp().scalar(q("SELECT LangtextMitArtikelset FROM Artikel WHERE Artikelnummer='A-1'")).isNull());
    // Preparing the page also sets EXP_Anzahl, EXP_Inhalt and EXP_Faktor to 1 on all five
    // articles.
    EXPECT_EQ(erp().scalar(q("SELECT COUNT(*) FROM Artikel WHERE EXP_Anzahl=1 AND EXP_Inhalt=1 AND EXP_Faktor=1")).toInt(), 5);
}

TEST_F(Articles, LayoutIsSavedAndDamagedOrStaleLayoutsAreLogged)
{
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
    // Without a saved layout file the default layout is loaded.
    EXPECT_EQ(exporter.loadLayout().size(), articles::defaultExportLayout().size());
    // Field, title and width of each column are saved and come back as written.
    ASSERT_TRUE(exporter.saveLayout({{q("EAN"), q("Barcode"), 80}, {q("ShopArtikelnummer"), q("Nr"), 0}}));
    const std::vector<layout::Column> loaded = exporter.loadLayout();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].title, q("Barcode"));
    EXPECT_EQ(loaded[0].width, 80);

    const struct {
        const char* content;
        std::size_t columns;
        const char* logged;
    } cases[] = {
        {"[ShopArtikelExport]\r\nAnzahl=2\r\nSpalte1=EAN\t10\tEAN\r\nSpalte2=Altfeld\t10\tAlt\r\n", 1,
         ": Spalte Altfeld gibt es nicht mehr, sie wird ausgelassen"},
        {"[ShopArtikelExport]\r\nAnzahl=zwei\r\n\x01\x02garbage\r\n", articles::defaultExportLayout().size(),
         " ist beschädigt, lesbare Spalten werden verwendet"},
    };
    // Each case overwrites the layout file, columns given as field, width and title split by tabs:
    // a column whose field no longer exists is dropped and named in the log, and an unreadable
    // count gives the default layout with a damage notice.
    for (const auto& c : cases) {
        QFile grd(shops.GrdDatei);
        ASSERT_TRUE(grd.open(QIODevice::WriteOnly | QIODevice::Truncate));
        grd.write(c.content);
        grd.close();
        EXPECT_EQ(exporter.loadLayout().size(), c.columns);
        // The log names the layout file by its full path.
        EXPECT_TRUE(texts(h.logLines()).contains(q("Exporteinstellung ") + shops.GrdDatei + q(c.logged)));
    }
}

TEST_F(Articles, AnExportThatCannotBeWrittenLeavesNoFileBehind)
{
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
    // With the export folder gone the write fails with ExportError and no file of the set-links
    // name is left.
    QDir(shops.Exportpfad).removeRecursively();
    EXPECT_THROW(exporter.AdvToolBarButton8Click(), articles::ExportError);
    EXPECT_FALSE(QFile::exists(exporter.ExportdateiArtikelsetverknuepfungen));

    // A file where the folder should be: no user can write below it.
    QFile blocker(shops.Exportpfad.chopped(1));
    // The file takes the folder's name, since chopped(1) drops the trailing separator of
    // Exportpfad.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(exporter.AdvToolBarButton6Click(), articles::ExportError);
    // The blocking file stays empty: the failed export wrote nothing into it.
    EXPECT_EQ(fileBytes(blocker.fileName()), QByteArray());
}

TEST_F(Articles, MassChangeSetsNumbersAndRefusesText)
{
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, gf());
    // Preparing first sets EXP_Inhalt to 1 everywhere, which A-2 keeps since it is not in the
    // change.
    exporter.prepareExportPage();
    exporter.openExportDataset();
    // The decimal comma is accepted and stored as 2.5; a non-numeric text returns false, changes
    // no row and logs why.
    EXPECT_TRUE(exporter.massChange(q("EXP_Inhalt"), {q("A-1"), q("S-1")}, q("2,5")));
    EXPECT_FALSE(exporter.massChange(q("EXP_Inhalt"), {q("A-1")}, q("viel")));
    QSqlQuery rows = erp().exec(q("SELECT Artikelnummer, EXP_Inhalt FROM Artikel WHERE ShopQuelle<>0 ORDER BY Artikelnummer"));
    QStringList seen;
    while (rows.next())
        seen.append(rows.value(0).toString() + QLatin1Char('=') + rows.value(1).toString());
    EXPECT_EQ(seen, (QStringList{q("A-1=2.5"), q("A-2=1"), q("S-1=2.5")}));
    EXPECT_TRUE(texts(h.logLines()).contains(q("Massenänderung EXP_Inhalt: \"viel\" ist keine Zahl, es wurde nichts geändert")));
}

TEST_F(Articles, UploadChecksTheSettingsInOrder)
{
    articles::FtpUpload upload(h.program.ctx, h.program.log, shops);
    const QString file = shops.Exportpfad + q("x.csv");
    // Creates an empty file for the cases that name x.csv.
    QFile(file).open(QIODevice::WriteOnly);
    const struct {
        const char* file;
        const char* column;
        QVariant value;
        const char* logged;
    } cases[] = {
        {"", nullptr, {}, "Keine Datei angegeben"},
        {"/nirgends/x.csv", nullptr, {}, "Datei existiert nicht"},
        {"x.csv", nullptr, {}, "FTP-Server ist nicht angegeben"},
        {"x.csv", "FTP_SERVER", q("127.0.0.1"), "FTP-Benutzer ist nicht angegeben"},
        {"x.csv", "FTP_Benutzer", q("shop"), "FTP-Passwort ist nicht angegeben"},
        {"x.csv", "FTP_Passwort", q("pw"), "FTP-Port ist nicht angegeben"},
    };
    // Port cleared first; each case then fills one more setting, so the next check in order is the
    // one that fails and is logged last.
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET FTP_Port = NULL"));
    for (const auto& c : cases) {
        if (c.column)
            erp().exec(q("UPDATE AuftragImportShopEinstellungen SET ") + q(c.column) + q(" = ?"), {c.value});
        shops.queryShops.refresh();
        // "x.csv" stands for the file created in the export folder; the other names are passed as
        // they are.
        const QString name = q(c.file) == q("x.csv") ? file : q(c.file);
        EXPECT_FALSE(upload.ftphochladen(name));
        EXPECT_EQ(texts(h.logLines()).last(), q(c.logged));
    }
}

TEST_F(Articles, UploadSendsTheFileOverFtpsAndLogsEachStep)
{
    const TestCa ca(h.home()); // lands as "ca.pem" in the program folder, which the program trusts
    // An FTPS server with a certificate from the test CA, expecting the user and password that
    // exportFor writes.
    FtpServer server(q("shop"), q("geheim"), FtpServer::Mode::Normal, ca.certFile, ca.keyFile);
    QDir(server.root()).mkdir(q("in"));
    // Mode 1 selects FTPS; the set-links file written there is what gets uploaded.
    const QString path = exportFor(server.port(), 1);
    articles::FtpUpload upload(h.program.ctx, h.program.log, shops);
    const int before = h.logLines().size();
    EXPECT_TRUE(upload.ftphochladen(path));
    // The copy under in/ must match the local file byte for byte.
    EXPECT_EQ(fileBytes(server.root() + q("in/") + QFileInfo(path).fileName()), fileBytes(path));
    EXPECT_EQ(texts(h.logLines().mid(before)),
              (QStringList{q("FTP-Server verbunden"), q("FTP Starte Dateiübertragung"), q("FTP Datei übertragen"),
                           q("FTP-Server-Verbindung getrennt"), q("FTP-Übertragung erfolgreich")}));

    // A refused log-in is a failed connection; the password appears nowhere in the log.
    erp().exec(q("UPDATE AuftragImportShopEinstellungen SET FTP_Passwort='falsch'"));
    shops.queryShops.refresh();
    const int second = h.logLines().size();
    // A wrong password fails with exactly two log lines: the failed connection and an FTP error
    // text.
    EXPECT_FALSE(upload.ftphochladen(path));
    const QStringList lines = texts(h.logLines().mid(second));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], q("FTP-Server konnte nicht verbunden werden"));
    EXPECT_TRUE(lines[1].startsWith(q("FTP-Fehler: "))) << lines[1].toStdString();
    // Neither the right nor the wrong password may appear in any log line.
    EXPECT_FALSE(h.logLines().join(QLatin1Char('\n')).contains(q("geheim")));
    EXPECT_FALSE(h.logLines().join(QLatin1Char('\n')).contains(q("falsch")));
}

// SFTP trusts the host keys listed in "known_hosts" of the program folder: an unknown key is
// refused and its fingerprint logged, so the person can check it and add it.
TEST_F(Articles, UploadOverSftpTrustsOnlyAKnownHostKey)
{
    // An SFTP server with the same user and password.
    SftpServer server(q("shop"), q("geheim"));
    QDir(server.root()).mkdir(q("in"));
    // Mode 2 selects SFTP.
    const QString path = exportFor(server.port(), 2);
    const QString uploaded = server.root() + q("in/") + QFileInfo(path).fileName();
    const QString knownHosts = h.program.ctx.Programmpfad + q("known_hosts");
    articles::FtpUpload upload(h.program.ctx, h.program.log, shops);

    const int before = h.logLines().size();
    // No known_hosts yet: the connection is refused, the log gives the key's fingerprint and the
    // file looked in, and nothing is uploaded.
    EXPECT_FALSE(upload.ftphochladen(path));
    EXPECT_EQ(texts(h.logLines().mid(before)),
              (QStringList{q("FTP-Server konnte nicht verbunden werden"),
                           q("FTP-Fehler: Unbekannter Host-Schlüssel ") + server.fingerprint() + q(" (nicht in ")
                               + knownHosts + q(")")}));
    EXPECT_FALSE(QFile::exists(uploaded));

    QFile file(knownHosts);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Adds the server's line to known_hosts; the next upload succeeds with the same five steps as
    // FTPS.
    file.write(server.knownHostsLine().toUtf8() + "\n");
    file.close();
    const int second = h.logLines().size();
    EXPECT_TRUE(upload.ftphochladen(path));
    EXPECT_EQ(fileBytes(uploaded), fileBytes(path));
    EXPECT_EQ(texts(h.logLines().mid(second)),
              (QStringList{q("FTP-Server verbunden"), q("FTP Starte Dateiübertragung"), q("FTP Datei übertragen"),
                           q("FTP-Server-Verbindung getrennt"), q("FTP-Übertragung erfolgreich")}));
    EXPECT_FALSE(h.logLines().join(QLatin1Char('\n')).contains(q("geheim")));
}
