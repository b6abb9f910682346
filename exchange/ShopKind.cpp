/*
 * Holds the settings-form entries that several shop kinds share, and + joins two entry lists so a
 * tab can be built from shared pieces.
 */
#include "exchange/ShopKind.h"

namespace shopform {

Entries operator+(Entries a, const Entries& b)
{
    // The left list is taken by value, so both operands stay unchanged and the result keeps a's
    // entries before b's.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Entries kShopDatenbank = {
    {Ed::Text, "MySQLDatenbankHost", "Datenbank-Host"},
    {Ed::Text, "MySQLDatenbankBenutzer", "Datenbankbenutzer"},
    {Ed::Password, "MySQLDatenbankPasswort", "Passwort"},
    {Ed::Text, "MySQLDatenbankName", "Datenbankname"},
};
const Entry kDomain{Ed::Text, "ShopDomain", "Domain im Format: ", "www.mein-shop.de"};
const Entry kAutomatisch{Ed::Check, "AutomatischerImport", "Automatisch importieren"};
const Entry kAbOrder{Ed::Int, "ShopAbOrderNummer", "Import ab Order-Nummer"};
const Entry kV3{Ed::Check, "ShopV3", "Shop hat separate Tabelle für Summen"};
const Entry kPraefix{Ed::Text, "ShopTabellenPraefix", "Tabellen-Präfix"};
const Entry kArtikelApi{Ed::Check, "ArtikelAPIAusfuehren", "Artikel aktualisieren (API)"};

} // namespace shopform
