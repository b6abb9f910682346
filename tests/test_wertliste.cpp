/*
 * Tests the Wertliste name|value text and its conversion to and from the settings record
 * TSonstigeEinstellungenR and the delivery address record. toList writes one CRLF-ended line per
 * field. sonstigeEinstellungen reads such text back, uses the default for a missing or malformed
 * value and adds one German message per malformed value to a problem list. lieferanschrift reads
 * addresses and cuts each text to its column width without splitting a character. The last
 * settings test goes through TGF's RSELIST and RSELISTtoRECORD in a Headless harness, where
 * problems reach the log.
 */
#include "core/GF.h"
#include "core/Wertliste.h"
#include "support/Harness.h"

#include <gtest/gtest.h>

namespace {

// Gives every field a value different from its default, so a field that is not written or not read
// changes the round-trip text.
TSonstigeEinstellungenR everyField()
{
    TSonstigeEinstellungenR r;
    r.ShopBezeichnung = QStringLiteral("Mein Shop");
    r.VerwendeExpliziteArtikel = 1;
    r.PreiseSindBrutto = 1;
    r.LangtextMitArtikelset = 1;
    r.ArtikelnummerAmazonKosten = QStringLiteral("AMZ-1");
    r.AmazonDebitorennummer = QStringLiteral("10001");
    r.AmazonKostensatz = 12.5;
    r.AutomatischeAnlage = true;
    r.WarenbereitstellungsdatumSetzen = true;
    int n = 2;
    // std::tie yields tuples of references, so the bindings write through to r. n runs from 2 to
    // 8: Monday gets Bis 2, Schnitt 12:30:02 and Ab -2, and Tuesday gets Ab -3.
    for (auto [bis, schnitt, ab] : {std::tie(r.MontagBis, r.MontagSchnitt, r.MontagAb),
                                    std::tie(r.DienstagBis, r.DienstagSchnitt, r.DienstagAb),
                                    std::tie(r.MittwochBis, r.MittwochSchnitt, r.MittwochAb),
                                    std::tie(r.DonnerstagBis, r.DonnerstagSchnitt, r.DonnerstagAb),
                                    std::tie(r.FreitagBis, r.FreitagSchnitt, r.FreitagAb),
                                    std::tie(r.SamstagBis, r.SamstagSchnitt, r.SamstagAb),
                                    std::tie(r.SonntagBis, r.SonntagSchnitt, r.SonntagAb)}) {
        bis = n;
        schnitt = QTime(10 + n, 30, n);
        ab = -n;
        ++n;
    }
    r.AuchOrderIDinBezeichnung = true;
    return r;
}

QString settingsText(const TSonstigeEinstellungenR& r)
{
    return wertliste::toList(r).text();
}

// Problems are always collected, and they are handed out only when the caller asks for them.
TSonstigeEinstellungenR read(const QString& text, QStringList* problems = nullptr)
{
    QStringList p;
    const auto r = wertliste::sonstigeEinstellungen(Wertliste::fromText(text), p);
    if (problems)
        *problems = p;
    return r;
}

TEST(Wertliste, SettingsRoundTripWithEveryField)
{
    const TSonstigeEinstellungenR r = everyField();
    const QString text = settingsText(r);
    // Each of the 31 fields is one CRLF-ended line.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 31);
    // A true bool is written as -1 and a real with a decimal comma; times are written as hh:mm:ss.
    EXPECT_TRUE(text.endsWith(QStringLiteral("AuchOrderIDinBezeichnung|-1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nAmazonKostensatz|12,5\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nMontagSchnitt|12:30:02\r\n")));
    QStringList problems;
    // Reading the text and writing it again gives the same text without any problem.
    EXPECT_EQ(settingsText(read(text, &problems)), text);
    EXPECT_TRUE(problems.isEmpty());
}

TEST(Wertliste, EmptyOrOlderTextReadsDefaults)
{
    const QString defaults = settingsText(TSonstigeEinstellungenR{});
    // By default each weekday has Schnitt 15:00:00 and Ab 1.
    EXPECT_TRUE(defaults.contains(QStringLiteral("\r\nSonntagSchnitt|15:00:00\r\nSonntagAb|1\r\n")));
    EXPECT_EQ(settingsText(read(QString())), defaults);
    // Written before the weekday lines existed: those read as defaults, the next save has all 31.
    const auto r = read(QStringLiteral("ShopBezeichnung|Alt\r\nPreiseSindBrutto|1\r\n"));
    EXPECT_EQ(r.PreiseSindBrutto, 1);
    EXPECT_EQ(r.MittwochSchnitt, QTime(15, 0));
    EXPECT_EQ(r.MittwochAb, 1);
    EXPECT_EQ(settingsText(r).count(QStringLiteral("\r\n")), 31);
}

TEST(Wertliste, NamesWithoutCaseValuesAfterTheFirstBarAndAnyLineEnd)
{
    // Names match without regard to case, and a value runs from the first bar to the line end. CR,
    // LF and CRLF each end a line, and booleans read 1, TRUE and false.
    const auto r = read(QStringLiteral("montagab|3\rSHOPBEZEICHNUNG|a|b\nAutomatischeAnlage|1\r\nMontagAb|9\r\n"
                                       "WarenbereitstellungsdatumSetzen|TRUE\r\nAuchOrderIDinBezeichnung|false"));
    EXPECT_EQ(r.MontagAb, 3); // the first line of the name wins
    EXPECT_EQ(r.ShopBezeichnung, QStringLiteral("a|b"));
    EXPECT_TRUE(r.AutomatischeAnlage);
    EXPECT_TRUE(r.WarenbereitstellungsdatumSetzen);
    EXPECT_FALSE(r.AuchOrderIDinBezeichnung);
}

TEST(Wertliste, MalformedValuesReadAsDefaultsAndAreReported)
{
    QStringList problems;
    // Each malformed value falls back to its default: an int that is not digits, a real with a
    // thousands dot, "ja" as a bool and an hour of 25.
    const auto r = read(QStringLiteral("VerwendeExpliziteArtikel|x\r\nAmazonKostensatz|1.234,5\r\n"
                                       "AutomatischeAnlage|ja\r\nMontagSchnitt|25:00\r\nMontagAb|7\r\n"),
                        &problems);
    EXPECT_EQ(r.VerwendeExpliziteArtikel, 0);
    EXPECT_EQ(r.AmazonKostensatz, 0);
    EXPECT_FALSE(r.AutomatischeAnlage);
    EXPECT_EQ(r.MontagSchnitt, QTime(15, 0));
    EXPECT_EQ(r.MontagAb, 7); // fields after a bad one are still read
    // There is one message per bad value, in the order of the lines, as "Name: 'value'" followed
    // by its reason.
    EXPECT_EQ(problems,
              (QStringList{QStringLiteral("VerwendeExpliziteArtikel: 'x' ist kein gültiger Integerwert"),
                           QStringLiteral("AmazonKostensatz: '1.234,5' ist kein gültiger Gleitkommawert"),
                           QStringLiteral("AutomatischeAnlage: 'ja' ist kein gültiger Boolescher Wert"),
                           QStringLiteral("MontagSchnitt: '25:00' ist keine gültige Zeit")}));
}

TEST(Wertliste, ASecondShopNeverKeepsTheFirstShopsValuesAndProblemsAreLogged)
{
    Headless h;
    TGF& gf = *h.program.GF;
    gf.RSELIST = wertliste::toList(everyField());
    gf.RSELISTtoRECORD();
    EXPECT_EQ(gf.RSE.DienstagAb, -3);

    // The second shop's text has a name and one malformed value.
    gf.RSELIST = Wertliste::fromText(QStringLiteral("ShopBezeichnung|Zweiter\r\nPreiseSindBrutto|brutto\r\n"));
    gf.RSELISTtoRECORD();
    // The result equals a fresh default record with only the name set. No field of the first shop
    // survives, and the bad value reads as its default.
    EXPECT_EQ(settingsText(gf.RSE), [] {
        TSonstigeEinstellungenR fresh;
        fresh.ShopBezeichnung = QStringLiteral("Zweiter");
        return settingsText(fresh);
    }());
    // The problem is logged under the Sonstige_Einstellungen prefix.
    EXPECT_TRUE(h.logLines().last().endsWith(
        QStringLiteral(" Sonstige_Einstellungen: PreiseSindBrutto: 'brutto' ist kein gültiger Integerwert")));
}

TEST(Wertliste, AddressRoundTripCutsWidthsAndKeepsLinesWhole)
{
    TGF::TLieferanschriftR a;
    // A 50-character last name is cut to its width of 40.
    a.Nachname = QString(50, QLatin1Char('N'));
    a.Vorname = QStringLiteral("Erika");
    // Line breaks inside a value become spaces, so the value stays on one line: CRLF becomes one
    // space, and a lone CR or LF each becomes one space.
    a.Adresszeile2 = QStringLiteral("c/o A\r\nTelefon|0190");
    a.Adresszeile3 = QStringLiteral("Hinterhaus\rlinks\n2. OG");
    a.Strasse = QStringLiteral("Heidestraße 17");
    a.Postleitzahl = QStringLiteral("51147-99");
    a.Ort = QStringLiteral("Köln");
    a.Laenderkuerzel = QStringLiteral("DEUTS");
    a.Land = QStringLiteral("Deutschland");
    a.Adressanrede = QStringLiteral("Frau");
    a.Titel = QStringLiteral("Dr.");
    a.Adressebild = QStringLiteral("nicht in der Liste");
    a.Bundesland = QStringLiteral("NRW");
    a.Telefon = QStringLiteral("0221 123");

    const Wertliste list = wertliste::toList(a);
    const QStringList lines = list.text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // 13 lines for 14 fields set: Adressebild is not written, so it reads back empty.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], QStringLiteral("Nachname|") + QString(40, QLatin1Char('N')));
    EXPECT_EQ(lines[2], QStringLiteral("Adresszeile2|c/o A Telefon|0190"));
    EXPECT_EQ(lines[3], QStringLiteral("Adresszeile3|Hinterhaus links 2. OG"));
    EXPECT_EQ(lines[12], QStringLiteral("Telefon|0221 123"));

    const TLieferanschriftR b = wertliste::lieferanschrift(Wertliste::fromText(list.text()));
    EXPECT_EQ(b.Nachname, QString(40, QLatin1Char('N')));
    // "51147-99" is cut to a width of 6.
    EXPECT_EQ(b.Postleitzahl, QStringLiteral("51147-"));
    // The bar inside Adresszeile2's value never starts a Telefon line of its own.
    EXPECT_EQ(b.Telefon, QStringLiteral("0221 123")); // not taken from the value of Adresszeile2
    EXPECT_EQ(b.Ort, QStringLiteral("Köln"));
    EXPECT_EQ(b.Titel, QStringLiteral("Dr."));
    EXPECT_EQ(b.Bundesland, QStringLiteral("NRW"));
    EXPECT_TRUE(b.Adressebild.isEmpty());
}

TEST(Wertliste, CutsNeverSplitACharacter)
{
    // The emoji is one surrogate pair, two UTF-16 units.
    const QString face = QString::fromUtf8("😀");
    TGF::TLieferanschriftR a;
    a.Postleitzahl = QStringLiteral("12345") + face;                 // width 6 ends inside the pair
    a.Laenderkuerzel = QStringLiteral("DE") + face + QStringLiteral("X"); // width 5 holds it whole
    const TLieferanschriftR b = wertliste::lieferanschrift(wertliste::toList(a));
    EXPECT_EQ(b.Postleitzahl, QStringLiteral("12345"));
    EXPECT_EQ(b.Laenderkuerzel, QStringLiteral("DE") + face + QStringLiteral("X"));

    // A stored list written by hand is cut the same way when read.
    const TLieferanschriftR c = wertliste::lieferanschrift(
        Wertliste::fromText(QStringLiteral("Postleitzahl|12345") + face + QStringLiteral("\r\n")));
    EXPECT_EQ(c.Postleitzahl, QStringLiteral("12345"));

    TSonstigeEinstellungenR s;
    // 24 letters and one pair: the cut drops the whole pair rather than half of it, and cutting is
    // not reported as a problem.
    s.ShopBezeichnung = QString(24, QLatin1Char('s')) + face;
    QStringList problems;
    EXPECT_EQ(wertliste::sonstigeEinstellungen(wertliste::toList(s), problems).ShopBezeichnung,
              QString(24, QLatin1Char('s')));
    EXPECT_TRUE(problems.isEmpty());
}

} // namespace
