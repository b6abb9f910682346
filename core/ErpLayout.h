#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The layouts of the ERP tables the program writes and reads, in one place: columns, types,
// text widths, keys and indexes, and whether the ERP's installation brings a column or the
// schema upgrade adds it (the upgrade statement's number).
namespace db {
class Connection;
}

namespace erp {

// Table names the program uses in the ERP database.
namespace table {
inline constexpr auto AuftragImport = "AuftragImport";
inline constexpr auto AuftragImportShopEinstellungen = "AuftragImportShopEinstellungen";
inline constexpr auto ShopZB = "ShopZB";
inline constexpr auto ShopImportierteArtikel = "ShopImportierteArtikel";
inline constexpr auto ShopArtikel = "ShopArtikel";
inline constexpr auto ShopPreisberechnung = "ShopPreisberechnung";
inline constexpr auto TempShopOrders = "TempShopOrders";
inline constexpr auto TempShopOrdersProducts = "TempShopOrdersProducts";
inline constexpr auto TempShopOrdersTotal = "TempShopOrdersTotal";
inline constexpr auto TempShopOrdersUserInfos = "TempShopOrdersUserInfos";
inline constexpr auto TempShopOrdersProductAttributes = "TempShopOrdersProductAttributes";
inline constexpr auto Artikel = "Artikel";
inline constexpr auto ArtikelSetPositionen = "ArtikelSetPositionen";
inline constexpr auto ArtikelVerlinkungen = "ArtikelVerlinkungen";
inline constexpr auto Adressen = "Adressen";
inline constexpr auto emailadressen = "emailadressen";
inline constexpr auto Kontaktgruppen = "Kontaktgruppen";
inline constexpr auto Hersteller = "Hersteller";
inline constexpr auto Auftrag = "Auftrag";
inline constexpr auto Lieferschein = "Lieferschein";
inline constexpr auto Rechnung = "Rechnung";
inline constexpr auto Mengenarten = "Mengenarten";
inline constexpr auto sysdat = "sysdat";
inline constexpr auto Pfandarten = "Pfandarten";
inline constexpr auto Zahlungsbedingung = "Zahlungsbedingung";
inline constexpr auto Transportbedingung = "Transportbedingung";
inline constexpr auto Zahlenformatierung = "Zahlenformatierung";
inline constexpr auto Laender = "Laender";
} // namespace table

enum class Kind { Guid, Text, Memo, Int, SmallInt, Bit, Float, DateTime };

// The ERP's installation brings what carries origin 0.
constexpr int kInstalled = 0;

struct Column {
    const char* name; // UTF-8
    Kind kind;
    int width = 0; // characters of nvarchar(n); 0 for every other kind
    int addedBy = kInstalled;
    bool notNull = false;

    QString columnName() const { return QString::fromUtf8(name); }
};

// The embedded ERP adds these indexes itself after the upgrade (the look-ups by shop).
constexpr int kEmbeddedLookup = -1;

struct Index {
    const char* name;
    const char* columns; // "A" or "A, B"
    int addedBy;         // the upgrade statement, or kEmbeddedLookup
    // Planner figures for the embedded ERP (sqlite_stat1 without the row count): rows per
    // value of the first column, of the first two ...; nullptr leaves SQLite's guess.
    const char* rowsPer = nullptr;
};

// Always ON DELETE CASCADE ON UPDATE CASCADE.
struct ForeignKey {
    const char* name;
    const char* column;
    const char* refTable;
    const char* refColumn;
    int addedBy;
};

struct Table {
    const char* name;
    int createdBy; // kInstalled or the upgrade statement that creates it
    std::vector<Column> columns;
    std::vector<const char*> primaryKey;
    std::vector<Index> indexes;
    std::vector<ForeignKey> foreignKeys;

    QString tableName() const { return QString::fromUtf8(name); }
};

const std::vector<Table>& tables();

// Look-ups by name, letter case ignored; nullptr when unknown.
const Table* findTable(const QString& table);
const Column* findColumn(const QString& table, const QString& column);

// n of a nvarchar(n) column; 0 for unlimited text, other kinds and unknown columns.
int columnWidth(const QString& table, const QString& column);

// The text cut to its column's width in UTF-16 units (as nvarchar counts); unlimited text,
// other kinds and unknown columns keep it whole. A surrogate pair is never split.
QString cutToWidth(const QString& table, const QString& column, const QString& text);

// The width that the connected database declares for the column where it declares one (a
// server that refused a widening keeps the narrower width and refuses longer text), else the
// layout's. Read once per connection.
int textWidth(const db::Connection& connection, const QString& table, const QString& column);
// The text cut to that width.
QString cutToWidth(const db::Connection& connection, const QString& table, const QString& column, const QString& text);

// SQL Server type text of a column ("NVARCHAR(25)", "NVARCHAR(MAX)", "FLOAT" ...).
QString sqlServerType(const Column& c);
// The SQLite declaration for a SQL Server type text: text with the ERP collation,
// NVARCHAR(MAX) as TEXT; every other type as written.
QString sqliteType(const QString& sqlServerTypeText);

// CREATE TABLE statements (SQLite) of the tables the ERP's installation brings, in the
// installation's layout (without what the upgrade adds).
QStringList installationDdl();

} // namespace erp
