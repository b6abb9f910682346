/*
 * Builds, once per process, the catalogue of ERP table layouts that the header declares, and
 * answers look-ups against it. Builder functions return Table values whose column lists come from
 * the short helpers t and c. buildCatalogue joins them with AuftragImport first, and tables()
 * keeps the result in a function-local static, so pointers into it stay valid for the program's
 * life. columnIndex lays a case-insensitive "table.column" hash over that same vector, which
 * findColumn, columnWidth and both cutToWidth overloads read. installationDdl walks the catalogue
 * again to write SQLite CREATE TABLE statements, mapping each column through sqlServerType and
 * then sqliteType.
 */
#include "core/ErpLayout.h"

#include "platform/db/Database.h"
#include "platform/text/Text.h"

#include <QHash>

namespace erp {
namespace {

// One-letter aliases for Kind, so each column in the tables below reads as a single short item;
// they exist only in this file's unnamed namespace.
constexpr Kind G = Kind::Guid, M = Kind::Memo, I = Kind::Int, S = Kind::SmallInt, B = Kind::Bit,
               F = Kind::Float, D = Kind::DateTime;

// nvarchar(n)
Column t(const char* name, int width, int addedBy = kInstalled, bool notNull = false)
{
    // Fills Column in its field order: name, kind, width, addedBy, notNull. For example,
    // t("ShopEmail", 50) is installed nullable text of 50, and t("ReferenzLieferschein", 10, 8) is
    // text of 10 that upgrade statement 8 adds.
    return {name, Kind::Text, width, addedBy, notNull};
}

Column c(const char* name, Kind kind, int addedBy = kInstalled)
{
    // Width stays 0 for non-text kinds, as Column requires, and notNull is always false. A
    // non-text key column that must be NOT NULL is therefore written as a brace list, as
    // Zahlungsbedingung's key is.
    return {name, kind, 0, addedBy, false};
}

Table auftragImport()
{
    // In rowsPer, "100000 2 1" tells SQLite that one ShopBezeichnung value covers about 100000
    // rows, shop plus OrderID about 2, and all three columns 1. The kEmbeddedLookup indexes carry
    // these figures; the numbered ones come from the upgrade.
    return {table::AuftragImport, kInstalled,
            {c("ID", G), t("OrderID", 50), c("ShopDatum", D), c("ShopUhrzeit", D), t("ShopNachname", 40),
             t("ShopVorname", 40), t("ShopFirma", 40), t("ShopAdresszeile2", 40), t("ShopAdresszeile3", 40),
             t("ShopStrasse", 40), t("ShopPostleitzahl", 6), t("ShopOrt", 40), t("ShopLand", 40),
             t("ShopLieferNachname", 40), t("ShopLieferVorname", 40), t("ShopLieferFirma", 40),
             t("ShopLieferAdresszeile2", 40), t("ShopLieferAdresszeile3", 40), t("ShopLieferStrasse", 40),
             t("ShopLieferPLZ", 40), t("ShopLieferOrt", 40), t("ShopLieferLand", 40), t("ShopEmail", 50),
             t("ShopTelefon", 25), t("ShopTelefonAlternativ", 50), t("ShopSpecialNotes", 250),
             t("ShopBemerkung", 250), t("ShopUstAusnahme", 250), c("ShopGesamtVersandkosten", F),
             c("ShopAuftragsSumme", F), c("ShopGesamtAnzahl", F), t("ShopVersandart", 100),
             c("ShopGesamtGewicht", F), t("ShopZusatzBemerkung", 250), t("ShopArtikelnummer", 25),
             c("ShopEinzelpreis", F), c("ShopAnzahl", F), t("ShopAttributArt", 50), t("ShopAttributWert", 50),
             t("Laenderkuerzel", 5), t("ShopLieferLaenderkuerzel", 5), t("ReferenzAuftrag", 10),
             t("Kundennummer", 13), t("Lieferanschrift", 255), t("ShopBezeichnung", 25),
             t("ShopCustomersStatus", 5), t("ShopOrderNummer", 20), t("ShopWaehrung", 3),
             t("ShopLaenderkuerzel", 5), c("ShopMWSTSatz", F), t("ShopShippingCarrier", 50),
             t("ShopShippingType", 50), t("ShopExternalRefCode", 50), t("ShopEbayPlatform", 10),
             c("ShopCostPrice", F), c("ShopListingFee", F), c("LieferadresseID", I), t("Artikelnummer", 25),
             t("Kundenanschrift", 255), t("ShopOrderProductsID", 25), c("ShopProductsAttributes", M),
             c("ShopProductsAttributesPrice", F), c("LieferanschriftDaten", M), c("ShopArtikelbeschreibung", M),
             t("ReferenzLieferschein", 10, 8), c("LieferVersand", D, 9), t("Paketdienst", 30, 10),
             t("Paketnummer", 200, 11), c("ShipmentSended", D, 12), t("ShopOrderStatus", 25, 13),
             t("ShopPartnerID", 25, 14), t("ShopZahlungArt", 40, 15), t("ShopZahlungStatus", 40, 16),
             c("OrderVelmoZB", I, 17), t("ShopOrderVariationID", 25, 37), t("TransaktionscodeZahlung", 50),
             t("ShopOrderGUID", 50, 19), t("ShopItemID", 50), t("ShopVersandMethode", 100, 42),
             c("ShopGesamtBonus", F, 43), c("ShopGesamtZahlungsRabatt", F, 46), c("ShopGesamtNachnahmeGeb", F, 50),
             c("ShopGesamtRabatt", F, 54), c("ShopUpdated", D, 60), c("ShopGesamtAlterspruefung", F, 63),
             t("EbayNutzername", 50, 68), t("ReferenzRechnung", 10, 100), c("RechnungGesendet", D, 101),
             t("ShopCustomerID", 50, 108), c("ShopItemPosition", I, 113), t("ShopCustomerNumber", 50, 115),
             t("AmazonOrderID", 100, 123), t("EbayExtendedOrderID", 50, 124), c("AmazonLatestShipdate", D, 125)},
            {"ID"},
            // A shop holds many rows; a position, an order, a day, an ERP number only a few.
            {{"IX_AuftragImport_OrderID", "OrderID", 102, "2"},
             {"IX_AuftragImport_ShopDatum", "ShopDatum", 103, "100"},
             {"IX_AuftragImport_ReferenzAuftrag", "ReferenzAuftrag", 104, "2"},
             {"IX_AuftragImport_ReferenzLieferschein", "ReferenzLieferschein", 105, "2"},
             {"IX_AuftragImport_ReferenzRechnung", "ReferenzRechnung", 106, "2"},
             {"IX_AuftragImport_Shop_ShopItemID", "ShopBezeichnung, ShopItemID", kEmbeddedLookup, "100000 1"},
             {"IX_AuftragImport_Shop_OrderID", "ShopBezeichnung, OrderID, ID", kEmbeddedLookup, "100000 2 1"},
             {"IX_AuftragImport_Shop_ShopOrderStatus", "ShopBezeichnung, ShopOrderStatus", kEmbeddedLookup,
              "100000 10000"},
             {"IX_AuftragImport_Shop_ShopZahlungArt", "ShopBezeichnung, ShopZahlungArt", kEmbeddedLookup,
              "100000 20000"}},
            {}};
}

// ShopBezeichnung is the NOT NULL primary key here. The foreign keys of ShopZB and
// ShopImportierteArtikel point at it, so it must exist before they are added.
Table shopEinstellungen()
{
    return {table::AuftragImportShopEinstellungen, kInstalled,
            {t("ShopBezeichnung", 25, kInstalled, true), t("ShopArt", 25), t("MySQLDatenbankHost", 50),
             t("MySQLDatenbankBenutzer", 50), t("MySQLDatenbankPasswort", 50), t("MySQLDatenbankName", 50),
             t("ShopDomain", 100), t("ShopScriptPfad", 100), c("ShopFeldzuweisungen", M),
             c("ShopAbOrderNummer", I), t("ShopArtikelnummerVersandkosten", 25), t("OrdnerDateiEingang", 200),
             t("ShopTabelleOrders", 30), t("ShopTabelleOrdersPrducts", 30), t("ShopTabelleOrdersTotal", 30),
             c("ShopV3", B), t("ShopTabellenPraefix", 30), t("ShopTabelleOrdersUserInfos", 30),
             t("ShopTabelleOrdersProductsAttributes", 50), c("Shop_ID", I, 1), c("AutomatischerImport", I, 3),
             t("ApiUserName", 100, 4), t("ApiPassword", 100, 5), c("ShopABverwenden", B),
             c("Artikelexport_aktiv", I), c("FTP_aktiv", I), t("FTP_SERVER", 50), t("FTP_Benutzer", 50),
             t("FTP_Passwort", 50), c("FTP_Port", I), t("FTP_Pfad", 150), c("FTP_SSL", I), c("FTP_Passiv", I),
             c("FTP_Binary", I), t("Artikelnummerpraefix", 8), c("Sonstige_Einstellungen", M, 7),
             c("DefaultZahlungsbedingung", I, 24), t("BonusArtikelnummer", 25, 44),
             t("RabattArtikelnummer", 25, 48), t("NachnahmeArtikelnummer", 25, 52),
             t("GesamtRabattArtikelnummer", 25, 56), t("Shop_ApiVersion", 50, 58), c("Shop_UpdatedAfter", D, 59),
             t("AN_ADD_PREFIX", 5, 61), t("AN_ADD_SUFFIX", 5, 62), t("AlterspruefungArtikelnummer", 25, 65),
             t("ZuweisungKontaktgruppe", 50, 67), t("ShopLocationID", 50, 69), c("ArtikelAPIAusfuehren", I, 98),
             c("RechnungenHochladen", I, 109), c("RechnungTypeID", I, 111)},
            {"ShopBezeichnung"},
            {},
            {}};
}

Table shopZB()
{
    // createdBy 21 keeps the whole table out of installationDdl. Its foreign key carries 23, a
    // later statement than the one creating both tables it joins.
    return {table::ShopZB, 21,
            {t("ShopBezeichnung", 25, 21, true), t("ShopZahlungArt", 40, 21, true), c("VelmoZB", I, 21),
             c("MitTransaktionsId", B, 38)},
            {"ShopBezeichnung", "ShopZahlungArt"},
            {},
            {{"AuftragImportShopEinstellungenShopZB", "ShopBezeichnung", table::AuftragImportShopEinstellungen,
              "ShopBezeichnung", 23}}};
}

Table shopImportierteArtikel()
{
    // Created by statement 26, with later statements widening it column by column. Its foreign key
    // to the shop settings comes with statement 28.
    return {table::ShopImportierteArtikel, 26,
            {t("ShopBezeichnung", 25, 26, true), t("ShopArtikelnummer", 25, 26, true),
             t("VelmoArtikelnummer", 25, 26), t("ShopwareArtikelID", 25, 26), c("ShopwareLastChange", D, 26),
             c("ShopwareDATA", M, 26), c("ShopAktiv", I, 29), c("VelmoAktiv", I, 30), c("ShopPrice", F, 70),
             c("ShopwareVarianteID", I, 71), c("DetaildatenDatum", D, 72), c("ShopwareStock", F, 73),
             c("VelmoStock", F, 74), c("VelmoNettoPreis", F, 75), c("VelmoBruttoPreis", F, 76),
             t("ShopEAN", 50, 77), t("ShopSupplierNumber", 50, 78), t("VelmoArtikelnummerLieferant", 25, 79),
             t("VelmoEAN", 15, 80), c("ShopPurchasePrice", F, 81), c("VelmoEinkaufspreis", F, 82),
             c("VelmoVGPFaktor", F, 83), t("VelmoVGPMengenart", 50, 84), c("VelmoVGPUnitID", I, 85),
             c("ShopPurchaseUnit", F, 86), c("ShopUnitId", I, 87), c("publizieren", I, 88),
             c("LetztePublizierung", D, 89), c("ShopPreisBrutto", F, 91), c("ShopSteuersatz", F, 92),
             c("VelmoMWStKey", I, 93), c("VelmoSteuersatz", F, 94), c("Loeschvormerkung", I, 96),
             t("ShopStatusText", 50, 119), t("ShopifySKU", 50, 120), t("ShopArtikelueberschrift", 150, 121),
             c("ShopArtikelbeschreibung", M, 122)},
            {"ShopBezeichnung", "ShopArtikelnummer"},
            {},
            {{"AuftragImportShopEinstellungenShopImportierteArtikel", "ShopBezeichnung",
              table::AuftragImportShopEinstellungen, "ShopBezeichnung", 28}}};
}

std::vector<Table> shopTables()
{
    // The order here is the order in the catalogue and in the generated DDL: settings, payment
    // kinds, imported articles, then the two inline tables.
    return {shopEinstellungen(), shopZB(), shopImportierteArtikel(),
            // A shop lists an article once: keyed by shop and article.
            {table::ShopArtikel, kInstalled,
             {t("ShopBezeichnung", 25, kInstalled, true), t("Artikelnummer", 25, kInstalled, true),
              t("ShopArtikelnummer", 25), c("PreisBerechnung", I), c("ShopVKNetto", F), c("BerechnungsParameter", F)},
             {"ShopBezeichnung", "Artikelnummer"}, {}, {}},
            {table::ShopPreisberechnung, kInstalled,
             {c("PreisBerechnung", I), t("PreisBerechnungText", 250)},
             {"PreisBerechnung"}, {}, {}}};
}

// Columns that every staging table starts with.
std::vector<Column> staging(std::vector<Column> rest)
{
    // Every staging table gets a GUID ID, used as its primary key, and an OrderID of 30
    // characters, narrower than AuftragImport's 50. The caller's columns follow in the order
    // given.
    std::vector<Column> cols{c("ID", G), t("OrderID", 30)};
    cols.insert(cols.end(), rest.begin(), rest.end());
    return cols;
}

std::vector<Table> stagingTables()
{
    // All five staging tables are installed and keyed by ID, with no indexes or foreign keys. Only
    // TempShopOrders has upgrade columns: ShopZahlungArt (40) and ShopVersandMethode (41).
    return {
        {table::TempShopOrders, kInstalled,
         staging({c("ShopDatum", D), c("ShopUhrzeit", D), t("ShopNachname", 40), t("ShopVorname", 40),
                  t("ShopFirma", 40), t("ShopAdresszeile2", 40), t("ShopAdresszeile3", 40), t("ShopStrasse", 40),
                  t("ShopPostleitzahl", 6), t("ShopOrt", 40), t("ShopLand", 40), t("ShopLieferNachname", 40),
                  t("ShopLieferVorname", 40), t("ShopLieferFirma", 40), t("ShopLieferAdresszeile2", 40),
                  t("ShopLieferAdresszeile3", 40), t("ShopLieferStrasse", 40), t("ShopLieferPLZ", 40),
                  t("ShopLieferOrt", 40), t("ShopLieferLand", 40), t("ShopEmail", 50), t("ShopTelefon", 25),
                  t("ShopTelefonAlternativ", 50), t("ShopSpecialNotes", 250), t("ShopBemerkung", 250),
                  t("ShopUstAusnahme", 250), c("ShopGesamtVersandkosten", F), c("ShopAuftragsSumme", F),
                  c("ShopGesamtAnzahl", F), t("ShopVersandart", 100), c("ShopGesamtGewicht", F),
                  t("ShopZusatzBemerkung", 250), t("ShopWaehrung", 3), t("ShopSuburb", 40),
                  t("ShopLieferSuburb", 40), t("ShopBillingNachname", 40), t("ShopBillingVorname", 40),
                  t("ShopBillingFirma", 40), t("ShopBillingAdresszeile2", 40), t("ShopBillingAdresszeile3", 40),
                  t("ShopBillingStrasse", 40), t("ShopBillingPLZ", 40), t("ShopBillingOrt", 40),
                  t("ShopBillingLand", 40), t("ShopBillingSuburb", 40), t("ShopCustomersStatus", 5),
                  t("ShopZahlungArt", 40, 40), t("ShopVersandMethode", 100, 41)}),
         {"ID"}, {}, {}},
        {table::TempShopOrdersProducts, kInstalled,
         staging({t("ShopArtikelnummer", 25), c("ShopEinzelpreis", F), c("ShopAnzahl", F), c("ShopMWSTSatz", F),
                  t("ShopOrderProductsID", 25), c("ShopArtikelbeschreibung", M)}),
         {"ID"}, {}, {}},
        {table::TempShopOrdersTotal, kInstalled,
         staging({t("TotalTitle", 75), c("TotalValue", F), t("TotalClass", 75)}), {"ID"}, {}, {}},
        {table::TempShopOrdersUserInfos, kInstalled,
         staging({t("AdressTyp", 15), t("ShopFirma", 40), t("Nachname", 40), t("Vorname", 40), t("Adresszeile3", 40),
                  t("Strasse", 40), t("Postleitzahl", 6), t("Ort", 40), t("CountryID", 10), t("Telefon1", 25),
                  t("Telefon2", 25), t("Telefax", 25), t("Email", 50)}),
         {"ID"}, {}, {}},
        {table::TempShopOrdersProductAttributes, kInstalled,
         staging({t("ShopOrderProductsID", 25), t("ShopProductsOptions", 100), c("ShopProductsOptionsValues", M),
                  c("ShopProductsOptionsPrice", F)}),
         {"ID"}, {}, {}},
    };
}

Table artikel()
{
    // Columns are pushed in the order CREATE TABLE lists them. Loops group runs of one kind and
    // width, and single pushes carry a different width or an upgrade number.
    std::vector<Column> cols;
    for (const char* n : {"Artikelnummer", "Hersteller", "Artikelnummer2", "Quellartikel", "AngebotAlternativeAN",
                          "Kategorie", "Nachfolgeartikel", "StatusFuerShop", "AmpelFuerShop"})
        cols.push_back(t(n, 25));
    cols.push_back(t("VarianteVonAN", 25, 31));
    cols.push_back(t("Versandklasse", 25));
    cols.push_back(t("ArtikelnummerLieferant", 25));
    cols.push_back(t("Warengruppe", 70));
    cols.push_back(t("Warenuntergruppe", 70));
    for (const char* n : {"Artikelueberschrift", "ArtderMenge", "Lagerort", "Textfrei10", "Textfrei20", "VGPMengenart",
                          "Verpackungsart", "PfandArt", "GefahrgutKennzeichen"})
        cols.push_back(t(n, 50));
    cols.push_back(t("Artikelmatchcode", 30));
    cols.push_back(t("Preisliste", 150));
    cols.push_back(t("GurtmassWerte", 250, 32));
    for (const char* n : {"Artikeldatei1", "Artikeldatei2", "Artikeldatei3", "Artikeldatei4", "Artikeldatei5"})
        cols.push_back(t(n, 255));
    cols.push_back(t("Warentarifnummer", 20));
    cols.push_back(t("EAN", 13));
    cols.push_back(t("Lieferantnummer", 13));
    cols.push_back(t("Ursprungsland", 5));
    for (const char* n : {"Artikelbeschreibung", "ArtikelbeschreibungHTML", "ProduktKurzbeschreibungHTML"})
        cols.push_back(c(n, M));
    cols.push_back(c("LangtextMitArtikelset", M, 117));
    for (const char* n : {"ArtikelZusatz", "ArtikelbeschreibungRTF", "ArtikelAttribute"})
        cols.push_back(c(n, M));
    // Names such as "Länge" and "Höhe" are UTF-8 literals; Column::columnName decodes them with
    // fromUtf8.
    for (const char* n : {"Verkaufspreis", "Mindestbestand", "Gewicht", "Länge", "Breite", "Höhe", "Bestand",
                          "Rabattpreis1", "Rabattpreis2", "Rabattpreis3", "Rabattpreis4", "Rabattpreis5",
                          "Einkaufspreis", "Aufschlag", "VGPFaktor", "Verleihpreis", "ZusatzPreis", "VerpackungsMenge",
                          "PreisanteilNetto", "VerkaufspreisBrutto", "Provisionssatz", "Artgewicht", "Volumen",
                          "Mindestbestellmenge", "SchnittEK", "EXP_Anzahl", "EXP_Inhalt", "EXP_Faktor"})
        cols.push_back(c(n, F));
    cols.push_back(c("Gurtmass", F, 33));
    for (const char* n : {"EingangMenge", "EingangEndpreis", "AusgangMenge", "AusgangEndpreisEK", "AusgangEndpreisVK",
                          "Bestandswert", "Marge", "MargeProzent", "StandardRabattsatzEK", "StandardRabattsatzVK",
                          "MengeBestellt", "MengeBeauftragt", "BestandDisponiert", "MengeAngeboten",
                          "BestandDispInclAngebot"})
        cols.push_back(c(n, F));
    for (const char* n : {"Artikelnichtmehrgueltig", "rabattierfaehig", "ArtikelSet", "Handelsartikel", "ShopAmazon",
                          "ShopQuelle", "Warenbestand", "AEinkauf", "AVerkauf", "RabattpreiseManuell", "Geraet",
                          "PacklisteNichtAnzeigen", "KeineAufschlagskalkulation"})
        cols.push_back(c(n, B));
    for (const char* n : {"Farbe", "MWStKey", "Buchungskonto"})
        cols.push_back(c(n, I));
    cols.push_back(c("WaWiAB", I, 35));
    cols.push_back(c("EinkaufspreisVom", D));
    // Keyed by Artikelnummer. The ArtikelSet index has no rowsPer, so SQLite keeps its own
    // estimate for it.
    return {table::Artikel, kInstalled, cols, {"Artikelnummer"}, {{"IX_Artikel_Artikelset", "ArtikelSet", 118}}, {}};
}

std::vector<Table> erpTablesRead()
{
    // ArtikelVerlinkungen, emailadressen and sysdat have an empty primary key, so installationDdl
    // writes no PRIMARY KEY clause for them.
    return {
        artikel(),
        {table::ArtikelSetPositionen, kInstalled,
         {t("ReferenzArtikelnummer", 25, kInstalled, true), c("PosNr", I), t("Artikelnummer", 25), c("Menge", F)},
         {"ReferenzArtikelnummer", "PosNr"}, {}, {}},
        {table::ArtikelVerlinkungen, kInstalled,
         {t("Artikelnummer", 25), t("LinkArtikelnummer", 25), t("LinkArt", 50)}, {}, {}, {}},
        {table::Adressen, kInstalled,
         {t("Kundennummer", 13, kInstalled, true), t("AdresseBild", 255), c("LieferadresseID", I),
          t("Lieferanschrift", 255)},
         {"Kundennummer"}, {}, {}},
        {table::emailadressen, kInstalled, {t("Email", 50), t("Kundennummer", 13), t("Nachname", 40)}, {}, {}, {}},
        {table::Kontaktgruppen, kInstalled, {t("Adressbuch", 50, kInstalled, true)}, {"Adressbuch"}, {}, {}},
        {table::Hersteller, kInstalled,
         {t("Hersteller", 25, kInstalled, true), t("HerstellerID", 50), t("HerstellerURL", 100)}, {"Hersteller"}, {}, {}},
        {table::Auftrag, kInstalled,
         {t("Nummerkomplett", 10, kInstalled, true), t("ReferenzLieferschein", 10), c("Zahlungsbedingung", I)},
         {"Nummerkomplett"}, {}, {}},
        {table::Lieferschein, kInstalled,
         {t("Nummerkomplett", 10, kInstalled, true), c("Versanddatum", D), t("Paketdienst", 30),
          t("Paketnummer", 200)},
         {"Nummerkomplett"}, {}, {}},
        {table::Rechnung, kInstalled,
         {t("Nummerkomplett", 10, kInstalled, true), t("ReferenzAuftragbest", 10)},
         {"Nummerkomplett"}, {{"IX_Rechnung_ReferenzAuftragbest", "ReferenzAuftragbest", 107}}, {}},
        {table::Mengenarten, kInstalled, {t("ArtderMenge", 50, kInstalled, true), c("ShopwareUnitID", I, 90)},
         {"ArtderMenge"}, {}, {}},
        {table::sysdat, kInstalled,
         {t("Laenderkuerzel", 5), c("MWST01", F), c("MWST02", F), c("MWST03", F), c("MWST04", F), c("MWST05", F),
          c("MWST06", F), t("KuerzelRechnung", 1), t("Email", 70)},
         {}, {}, {}},
        {table::Pfandarten, kInstalled, {t("PfandArt", 50, kInstalled, true), c("PfandWert", F), c("PfandwertEK", F)},
         {"PfandArt"}, {}, {}},
        {table::Zahlungsbedingung, kInstalled,
         {{"Zahlungsbedingung", S, 0, kInstalled, true}, t("ZahlungsbedingungText", 250), c("TageZiel", S),
          c("TageMahnung1", S), c("TageMahnung2", S), c("TageMahnung3", S), c("SkontoSatz1", F), c("SkontoTage1", F),
          c("SkontoSatz2", F), c("SkontoTage2", F), c("SkontoSatz3", F), c("SkontoTage3", F), c("Lastschrift", B),
          c("Warenkredit", B), c("Kasse", B), c("ZFarbe", I)},
         {"Zahlungsbedingung"}, {}, {}},
        {table::Transportbedingung, kInstalled, {t("Transportbedingung", 100, kInstalled, true)},
         {"Transportbedingung"}, {}, {}},
        {table::Zahlenformatierung, kInstalled, {t("Datenfeld", 50, kInstalled, true), t("Formatierung", 25)},
         {"Datenfeld"}, {}, {}},
        {table::Laender, kInstalled,
         {t("Laenderkuerzel", 5, kInstalled, true), t("Land", 20), t("Laenderschluessel", 3), c("Maut", F),
          t("ISO3166LK2", 2), t("LandGerman", 50), t("LandEnglish", 50), t("LandFrench", 50), t("ISO3166LK3", 3),
          c("ISO3166NUM", S), t("DomainEndung", 5), t("DPDLKZ", 3), c("DPDCode", S), t("ISOWaehrung", 5),
          t("KFZLKZ", 5), t("LKZALT", 5), c("EULand", I)},
         {"Laenderkuerzel"}, {}, {}},
    };
}

std::vector<Table> buildCatalogue()
{
    // AuftragImport goes first, followed by each part's tables in their own order. Tables are
    // moved out of the temporary vector each builder returns, and the range-for keeps that vector
    // alive for the loop.
    std::vector<Table> all{auftragImport()};
    // A braced list of pointers to the three builders, all of type std::vector<Table>(), called in
    // this order.
    for (auto* part : {shopTables, stagingTables, erpTablesRead}) {
        for (Table& tb : part())
            all.push_back(std::move(tb));
    }
    return all;
}

QString key(const QString& table, const QString& column)
{
    // Both halves are lower-cased, so "AuftragImport", "OrderID" and "auftragimport", "orderid"
    // give the same key "auftragimport.orderid".
    return table.toLower() + QLatin1Char('.') + column.toLower();
}

const QHash<QString, const Column*>& columnIndex()
{
    // Built on the first call. The stored pointers point into the static vector from tables(),
    // which is never changed after it is built, so they do not dangle.
    static const QHash<QString, const Column*> index = [] {
        QHash<QString, const Column*> h;
        for (const Table& tb : tables()) {
            for (const Column& col : tb.columns)
                h.insert(key(tb.tableName(), col.columnName()), &col);
        }
        return h;
    }();
    return index;
}

QString quotedList(const std::vector<const char*>& names)
{
    // Joins the names with ", " and adds no brackets: {"ShopBezeichnung", "ShopZahlungArt"} gives
    // "ShopBezeichnung, ShopZahlungArt".
    QStringList l;
    for (const char* n : names)
        l << QString::fromUtf8(n);
    return l.join(QStringLiteral(", "));
}

} // namespace

const std::vector<Table>& tables()
{
    // Built on the first call. Every other look-up here goes through this vector, so the addresses
    // handed out by findTable and findColumn stay valid.
    static const std::vector<Table> all = buildCatalogue();
    return all;
}

const Table* findTable(const QString& table)
{
    // A linear scan that compares names ignoring letter case and returns the first match.
    for (const Table& tb : tables()) {
        if (tb.tableName().compare(table, Qt::CaseInsensitive) == 0)
            return &tb;
    }
    return nullptr;
}

const Column* findColumn(const QString& table, const QString& column)
{
    // A missing key yields nullptr instead of inserting an entry.
    return columnIndex().value(key(table, column), nullptr);
}

int columnWidth(const QString& table, const QString& column)
{
    const Column* col = findColumn(table, column);
    // Only Text reports its width; Memo, the other kinds and unknown columns give 0. For example,
    // AuftragImport.ShopPostleitzahl gives 6.
    return col && col->kind == Kind::Text ? col->width : 0;
}

QString cutToWidth(const QString& table, const QString& column, const QString& text)
{
    // Width 0 reaches text::cutToWidth for unlimited, non-text and unknown columns alike.
    return text::cutToWidth(text, columnWidth(table, column));
}

int textWidth(const db::Connection& connection, const QString& table, const QString& column)
{
    // A negative value means the connection declares no width, and the layout's width is used
    // instead. For example, a declared 40 against a layout of 100 cuts text at 40.
    const int declared = connection.textWidth(table, column);
    return declared >= 0 ? declared : columnWidth(table, column);
}

QString cutToWidth(const db::Connection& connection, const QString& table, const QString& column, const QString& text)
{
    // Same as the layout-only overload, but it uses the width the connection reports first.
    return text::cutToWidth(text, textWidth(connection, table, column));
}

QString sqlServerType(const Column& col)
{
    // The switch covers every Kind. The empty string after it is returned only for a value outside
    // the enum.
    switch (col.kind) {
    case Kind::Guid: return QStringLiteral("UNIQUEIDENTIFIER");
    case Kind::Text: return QStringLiteral("NVARCHAR(%1)").arg(col.width);
    case Kind::Memo: return QStringLiteral("NVARCHAR(MAX)");
    case Kind::Int: return QStringLiteral("INTEGER");
    case Kind::SmallInt: return QStringLiteral("SMALLINT");
    case Kind::Bit: return QStringLiteral("BIT");
    case Kind::Float: return QStringLiteral("FLOAT");
    case Kind::DateTime: return QStringLiteral("DATETIME");
    }
    return {};
}

QString sqliteType(const QString& sqlServerTypeText)
{
    // The comparison uses the trimmed, upper-cased text. "nvarchar(25)" comes back as
    // "NVARCHAR(25) COLLATE NOCASE", while "FLOAT" or "DATETIME" comes back exactly as passed in.
    const QString upper = sqlServerTypeText.trimmed().toUpper();
    if (upper == QLatin1String("NVARCHAR(MAX)"))
        return QStringLiteral("TEXT COLLATE NOCASE");
    // GUID text also gets NOCASE, so a GUID written in lower case matches the same value in upper
    // case.
    if (upper.startsWith(QLatin1String("NVARCHAR(")) || upper == QLatin1String("UNIQUEIDENTIFIER"))
        return upper + QStringLiteral(" COLLATE NOCASE");
    return sqlServerTypeText;
}

QStringList installationDdl()
{
    QStringList ddl;
    for (const Table& tb : tables()) {
        // Tables an upgrade statement creates, such as ShopZB (21) and ShopImportierteArtikel
        // (26), are left out.
        if (tb.createdBy != kInstalled)
            continue;
        QStringList parts;
        for (const Column& col : tb.columns) {
            // Upgrade columns are left out, so AuftragImport here has no ReferenzLieferschein (8)
            // or later column.
            if (col.addedBy != kInstalled)
                continue;
            // For example, "[ShopPostleitzahl] NVARCHAR(6) COLLATE NOCASE", or "[ShopBezeichnung]
            // NVARCHAR(25) COLLATE NOCASE NOT NULL" for a key column.
            parts << QStringLiteral("[%1] %2%3").arg(col.columnName(), sqliteType(sqlServerType(col)),
                                                     col.notNull ? QStringLiteral(" NOT NULL") : QString());
        }
        if (!tb.primaryKey.empty())
            parts << QStringLiteral("PRIMARY KEY (%1)").arg(quotedList(tb.primaryKey));
        // The table name is written without brackets. Indexes and foreign keys are not part of
        // these statements; only columns and the primary key are.
        ddl << QStringLiteral("CREATE TABLE %1 (%2)").arg(tb.tableName(), parts.join(QStringLiteral(", ")));
    }
    return ddl;
}

} // namespace erp
