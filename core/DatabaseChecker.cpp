/*
 * Keeps the ERP schema upgrade as one ordered table of 125 short statement entries, each rendered
 * to SQL text for the connection's dialect when it runs. datenbankcheck walks the numbers 1 to 125
 * and passes each text to dbbefehl, which shows it in a status panel and swallows every error
 * except a time-out. A time-out is logged and stops the walk; only a complete walk adds the
 * embedded look-up indexes and figures. Either way the connection forgets its remembered text
 * widths and the result goes to the result panel.
 */
#include "core/DatabaseChecker.h"

#include "core/EmbeddedErp.h"
#include "core/ErpLayout.h"

#include <QCoreApplication>
#include <array>

namespace {

// The ways a table entry becomes SQL: add a column, change a column's type, fill the NULLs of a
// number or text column with 0, create an index, or use a written-out statement as it is.
enum class Form { Add, Widen, FirstZero, FirstTextZero, Index, Whole };

// For Add and Widen `extra` is the type, for Index the index name. A Whole statement is
// written out for each dialect; without a SQLite form SQLite gets the SQL Server text and
// refuses it, like any other refusal.
struct Statement {
    Form form;
    // Null for Whole; for every other form, the table the statement acts on.
    const char* table;
    const char* column;
    const char* extra;
    const char* sqlServer;
    const char* sqlite;
};

// Short names for the three tables most entries touch, so each entry fits on one line.
constexpr auto AI = "AuftragImport";
constexpr auto SE = "AuftragImportShopEinstellungen";
constexpr auto SIA = "ShopImportierteArtikel";

// Each builder fills only the fields its form reads and leaves the rest null.
constexpr Statement add(const char* table, const char* column, const char* type)
{
    return {Form::Add, table, column, type, nullptr, nullptr};
}
constexpr Statement widen(const char* table, const char* column, const char* type)
{
    return {Form::Widen, table, column, type, nullptr, nullptr};
}
constexpr Statement zero(const char* table, const char* column)
{
    return {Form::FirstZero, table, column, nullptr, nullptr, nullptr};
}
constexpr Statement textZero(const char* table, const char* column)
{
    return {Form::FirstTextZero, table, column, nullptr, nullptr, nullptr};
}
// The index name comes first here, but it is stored in `extra`, not in a field of its own.
constexpr Statement index(const char* name, const char* table, const char* column)
{
    return {Form::Index, table, column, name, nullptr, nullptr};
}
constexpr Statement whole(const char* sqlServer, const char* sqlite = nullptr)
{
    return {Form::Whole, nullptr, nullptr, nullptr, sqlServer, sqlite};
}

// Entries run by number in this order, so a column is added before the entry that zeroes its
// NULLs, and a table is created before its keys. On a database that already has a column, the ADD
// is refused but the zero step still runs and fills only rows that are still NULL. The trailing
// numbers mark every fifth entry and match statementText's 1-based numbering. The SQL Server
// CREATE TABLE texts lack the primary and foreign keys that the following one-argument entries
// add; the SQLite texts already hold them.
constexpr std::array<Statement, 125> kStatements{{
    add(SE, "Shop_ID", "INTEGER"),                                   // 1
    zero(SE, "Shop_ID"),
    add(SE, "AutomatischerImport", "INTEGER"),
    add(SE, "ApiUserName", "NVARCHAR(100)"),
    add(SE, "ApiPassword", "NVARCHAR(100)"),                         // 5
    zero(SE, "AutomatischerImport"),
    add(SE, "Sonstige_Einstellungen", "NVARCHAR(MAX)"),
    add(AI, "ReferenzLieferschein", "NVARCHAR(10)"),
    add(AI, "LieferVersand", "DATETIME"),
    add(AI, "Paketdienst", "NVARCHAR(30)"),                          // 10
    add(AI, "Paketnummer", "NVARCHAR(200)"),
    add(AI, "ShipmentSended", "DATETIME"),
    add(AI, "ShopOrderStatus", "NVARCHAR(25)"),
    add(AI, "ShopPartnerID", "NVARCHAR(25)"),
    add(AI, "ShopZahlungArt", "NVARCHAR(40)"),                       // 15
    add(AI, "ShopZahlungStatus", "NVARCHAR(40)"),
    add(AI, "OrderVelmoZB", "INTEGER"),
    widen(AI, "ShopItemID", "NVARCHAR(50)"),
    add(AI, "ShopOrderGUID", "NVARCHAR(50)"),
    zero(AI, "OrderVelmoZB"),                                        // 20
    whole("CREATE TABLE dbo.ShopZB (ShopBezeichnung NVARCHAR(25) NOT NULL, "
          "ShopZahlungArt NVARCHAR(40) NOT NULL, "
          "VelmoZB INTEGER) ",
          "CREATE TABLE ShopZB (ShopBezeichnung NVARCHAR(25) COLLATE NOCASE NOT NULL, "
          "ShopZahlungArt NVARCHAR(40) COLLATE NOCASE NOT NULL, VelmoZB INTEGER, "
          "PRIMARY KEY (ShopBezeichnung, ShopZahlungArt), "
          "CONSTRAINT AuftragImportShopEinstellungenShopZB FOREIGN KEY (ShopBezeichnung) "
          "REFERENCES AuftragImportShopEinstellungen (ShopBezeichnung) ON DELETE CASCADE ON UPDATE CASCADE)"),
    whole("ALTER TABLE ShopZB ADD PRIMARY KEY (ShopBezeichnung, ShopZahlungArt)"),
    whole("ALTER TABLE [ShopZB] ADD CONSTRAINT [AuftragImportShopEinstellungenShopZB] FOREIGN KEY "
          "([ShopBezeichnung]) References [AuftragImportShopEinstellungen] ([ShopBezeichnung]) "
          "ON DELETE CASCADE  ON UPDATE CASCADE"),
    add(SE, "DefaultZahlungsbedingung", "INTEGER"),
    zero(SE, "DefaultZahlungsbedingung"),                            // 25
    whole("CREATE TABLE dbo.ShopImportierteArtikel (ShopBezeichnung NVARCHAR(25) NOT NULL, "
          "ShopArtikelnummer NVARCHAR(25) NOT NULL, "
          "VelmoArtikelnummer NVARCHAR(25), "
          "ShopwareArtikelID NVARCHAR(25), "
          "ShopwareLastChange DATETIME, "
          "ShopwareDATA NVARCHAR(MAX)) ",
          "CREATE TABLE ShopImportierteArtikel (ShopBezeichnung NVARCHAR(25) COLLATE NOCASE NOT NULL, "
          "ShopArtikelnummer NVARCHAR(25) COLLATE NOCASE NOT NULL, "
          "VelmoArtikelnummer NVARCHAR(25) COLLATE NOCASE, ShopwareArtikelID NVARCHAR(25) COLLATE NOCASE, "
          "ShopwareLastChange DATETIME, ShopwareDATA TEXT COLLATE NOCASE, "
          "PRIMARY KEY (ShopBezeichnung, ShopArtikelnummer), "
          "CONSTRAINT AuftragImportShopEinstellungenShopImportierteArtikel FOREIGN KEY (ShopBezeichnung) "
          "REFERENCES AuftragImportShopEinstellungen (ShopBezeichnung) ON DELETE CASCADE ON UPDATE CASCADE)"),
    whole("ALTER TABLE ShopImportierteArtikel ADD PRIMARY KEY (ShopBezeichnung, ShopArtikelnummer)"),
    whole("ALTER TABLE [ShopImportierteArtikel] ADD CONSTRAINT [AuftragImportShopEinstellungenShopImportierteArtikel] "
          "FOREIGN KEY ([ShopBezeichnung]) References [AuftragImportShopEinstellungen] ([ShopBezeichnung]) "
          "ON DELETE CASCADE  ON UPDATE CASCADE"),
    add(SIA, "ShopAktiv", "INTEGER"),
    add(SIA, "VelmoAktiv", "INTEGER"),                               // 30
    add("Artikel", "VarianteVonAN", "NVARCHAR(25)"),
    add("Artikel", "GurtmassWerte", "NVARCHAR(250)"),
    add("Artikel", "Gurtmass", "FLOAT"),
    zero("Artikel", "Gurtmass"),
    add("Artikel", "WaWiAB", "INTEGER"),                             // 35
    zero("Artikel", "WaWiAB"),
    add(AI, "ShopOrderVariationID", "NVARCHAR(25)"),
    add("ShopZB", "MitTransaktionsId", "BIT"),
    zero("ShopZB", "MitTransaktionsId"),
    add("TempShopOrders", "ShopZahlungArt", "NVARCHAR(40)"),         // 40
    add("TempShopOrders", "ShopVersandMethode", "NVARCHAR(100)"),
    add(AI, "ShopVersandMethode", "NVARCHAR(100)"),
    add(AI, "ShopGesamtBonus", "FLOAT"),
    add(SE, "BonusArtikelnummer", "NVARCHAR(25)"),
    textZero(SE, "BonusArtikelnummer"),                              // 45
    add(AI, "ShopGesamtZahlungsRabatt", "FLOAT"),
    zero(AI, "ShopGesamtZahlungsRabatt"),
    add(SE, "RabattArtikelnummer", "NVARCHAR(25)"),
    textZero(SE, "RabattArtikelnummer"),
    add(AI, "ShopGesamtNachnahmeGeb", "FLOAT"),                      // 50
    zero(AI, "ShopGesamtNachnahmeGeb"),
    add(SE, "NachnahmeArtikelnummer", "NVARCHAR(25)"),
    textZero(SE, "NachnahmeArtikelnummer"),
    add(AI, "ShopGesamtRabatt", "FLOAT"),
    zero(AI, "ShopGesamtRabatt"),                                    // 55
    add(SE, "GesamtRabattArtikelnummer", "NVARCHAR(25)"),
    textZero(SE, "GesamtRabattArtikelnummer"),
    add(SE, "Shop_ApiVersion", "NVARCHAR(50)"),
    add(SE, "Shop_UpdatedAfter", "DATETIME"),
    add(AI, "ShopUpdated", "DATETIME"),                              // 60
    add(SE, "AN_ADD_PREFIX", "NVARCHAR(5)"),
    add(SE, "AN_ADD_SUFFIX", "NVARCHAR(5)"),
    add(AI, "ShopGesamtAlterspruefung", "FLOAT"),
    zero(AI, "ShopGesamtAlterspruefung"),
    add(SE, "AlterspruefungArtikelnummer", "NVARCHAR(25)"),          // 65
    textZero(SE, "AlterspruefungArtikelnummer"),
    add(SE, "ZuweisungKontaktgruppe", "NVARCHAR(50)"),
    add(AI, "EbayNutzername", "NVARCHAR(50)"),
    add(SE, "ShopLocationID", "NVARCHAR(50)"),
    add(SIA, "ShopPrice", "FLOAT"),                                  // 70
    add(SIA, "ShopwareVarianteID", "INTEGER"),
    add(SIA, "DetaildatenDatum", "DATETIME"),
    add(SIA, "ShopwareStock", "FLOAT"),
    add(SIA, "VelmoStock", "FLOAT"),
    add(SIA, "VelmoNettoPreis", "FLOAT"),                            // 75
    add(SIA, "VelmoBruttoPreis", "FLOAT"),
    add(SIA, "ShopEAN", "NVARCHAR(50)"),
    add(SIA, "ShopSupplierNumber", "NVARCHAR(50)"),
    add(SIA, "VelmoArtikelnummerLieferant", "NVARCHAR(25)"),
    add(SIA, "VelmoEAN", "NVARCHAR(15)"),                            // 80
    add(SIA, "ShopPurchasePrice", "FLOAT"),
    add(SIA, "VelmoEinkaufspreis", "FLOAT"),
    add(SIA, "VelmoVGPFaktor", "FLOAT"),
    add(SIA, "VelmoVGPMengenart", "NVARCHAR(50)"),
    add(SIA, "VelmoVGPUnitID", "INTEGER"),                           // 85
    add(SIA, "ShopPurchaseUnit", "FLOAT"),
    add(SIA, "ShopUnitId", "INTEGER"),
    add(SIA, "publizieren", "INTEGER"),
    add(SIA, "LetztePublizierung", "DATETIME"),
    add("Mengenarten", "ShopwareUnitID", "INTEGER"),                 // 90
    add(SIA, "ShopPreisBrutto", "FLOAT"),
    add(SIA, "ShopSteuersatz", "FLOAT"),
    add(SIA, "VelmoMWStKey", "INTEGER"),
    add(SIA, "VelmoSteuersatz", "FLOAT"),
    zero("Mengenarten", "ShopwareUnitID"),                           // 95
    add(SIA, "Loeschvormerkung", "INTEGER"),
    zero(SIA, "Loeschvormerkung"),
    add(SE, "ArtikelAPIAusfuehren", "INTEGER"),
    zero(SE, "ArtikelAPIAusfuehren"),
    add(AI, "ReferenzRechnung", "nvarchar(10)"),                     // 100
    add(AI, "RechnungGesendet", "DATETIME"),
    index("IX_AuftragImport_OrderID", AI, "OrderID"),
    index("IX_AuftragImport_ShopDatum", AI, "ShopDatum"),
    index("IX_AuftragImport_ReferenzAuftrag", AI, "ReferenzAuftrag"),
    index("IX_AuftragImport_ReferenzLieferschein", AI, "ReferenzLieferschein"), // 105
    index("IX_AuftragImport_ReferenzRechnung", AI, "ReferenzRechnung"),
    index("IX_Rechnung_ReferenzAuftragbest", "Rechnung", "ReferenzAuftragbest"),
    add(AI, "ShopCustomerID", "NVARCHAR(50)"),
    add(SE, "RechnungenHochladen", "INTEGER"),
    zero(SE, "RechnungenHochladen"),                                 // 110
    add(SE, "RechnungTypeID", "INTEGER"),
    zero(SE, "RechnungTypeID"),
    add(AI, "ShopItemPosition", "INTEGER"),
    zero(AI, "ShopItemPosition"),
    add(AI, "ShopCustomerNumber", "NVARCHAR(50)"),                   // 115
    widen(AI, "OrderID", "NVARCHAR(50)"),
    add("Artikel", "LangtextMitArtikelset", "NVARCHAR(MAX)"),
    index("IX_Artikel_Artikelset", "Artikel", "ArtikelSet"),
    add(SIA, "ShopStatusText", "NVARCHAR(50)"),
    add(SIA, "ShopifySKU", "NVARCHAR(50)"),                          // 120
    add(SIA, "ShopArtikelueberschrift", "NVARCHAR(150)"),
    add(SIA, "ShopArtikelbeschreibung", "NVARCHAR(MAX)"),
    add(AI, "AmazonOrderID", "NVARCHAR(100)"),
    add(AI, "EbayExtendedOrderID", "NVARCHAR(50)"),
    add(AI, "AmazonLatestShipdate", "DATETIME"),                     // 125
}};

// Builds the text for one entry by its form; only Add and Whole look at the dialect. For Add,
// SQLite gets the type passed through erp::sqliteType and SQL Server gets it as written. For
// example, add(SE, "Shop_ID", "INTEGER") gives "ALTER TABLE AuftragImportShopEinstellungen ADD
// Shop_ID " followed by that type.
QString render(const Statement& s, db::Dialect dialect)
{
    // The null fields of a Whole entry convert to empty strings, which the Whole branch never
    // reads.
    const QString table = QString::fromUtf8(s.table);
    const QString column = QString::fromUtf8(s.column);
    const QString extra = QString::fromUtf8(s.extra);
    const bool sqlite = dialect == db::Dialect::Sqlite;
    switch (s.form) {
    case Form::Add:
        return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + QLatin1Char(' ')
            + (sqlite ? erp::sqliteType(extra) : extra);
    case Form::Widen:
        // SQLite cannot change a column and refuses this; its columns hold any width.
        return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ALTER COLUMN ") + column + QLatin1Char(' ')
            + extra;
    case Form::FirstZero:
        // Only NULL rows are touched, so running this at every start leaves values set since then
        // unchanged. For example, zero("Artikel", "Gurtmass") gives "UPDATE Artikel SET Gurtmass=0
        // WHERE Gurtmass IS NULL".
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column + QStringLiteral("=0 WHERE ")
            + column + QStringLiteral(" IS NULL");
    case Form::FirstTextZero:
        // Same as above, but writes the text '0', as used for the NVARCHAR article-number columns.
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column + QStringLiteral("='0' WHERE ")
            + column + QStringLiteral(" IS NULL");
    case Form::Index:
        // index("IX_AuftragImport_OrderID", AI, "OrderID") gives "CREATE INDEX
        // IX_AuftragImport_OrderID ON AuftragImport(OrderID)". There is no IF NOT EXISTS, so once
        // the index exists, every later start's creation is refused and dropped.
        return QStringLiteral("CREATE INDEX ") + extra + QStringLiteral(" ON ") + table + QLatin1Char('(') + column
            + QLatin1Char(')');
    case Form::Whole:
        return QString::fromUtf8(sqlite && s.sqlite ? s.sqlite : s.sqlServer);
    }
    // Reached only when form holds a value outside the enum, and then gives an empty statement.
    return {};
}

} // namespace

// The connection is held by reference and must outlive the checker. Status and log may be empty
// functions; every call site checks them before calling.
TDatabaseChecker::TDatabaseChecker(db::Connection& erp, StatusPanel status, LogLine log)
    : erp_(erp), status_(std::move(status)), log_(std::move(log))
{
}

int TDatabaseChecker::statementCount()
{
    // 125, set by the array's declared size.
    return static_cast<int>(kStatements.size());
}

// Numbers outside 1 to 125, such as 0 or 126, give an empty text; number 1 maps to array index 0.
QString TDatabaseChecker::statementText(int number, db::Dialect dialect)
{
    if (number < 1 || number > statementCount())
        return {};
    return render(kStatements[static_cast<std::size_t>(number - 1)], dialect);
}

void TDatabaseChecker::datenbankcheck()
{
    bool complete = true;
    // Numbers start at 1 because statementText is 1-based; each text is rendered for the
    // connection's current dialect.
    for (int n = 1; n <= statementCount(); ++n) {
        const QString sql = statementText(n, erp_.dialect());
        try {
            // dbbefehl lets only a time-out escape, so any exception caught here ends the walk;
            // refusals were already swallowed inside it.
            dbbefehl(sql);
        } catch (const db::DbError& e) {
            if (log_)
                log_(QStringLiteral("Datenbankcheck abgebrochen, Zeitüberschreitung bei: ") + sql + QStringLiteral(" / ")
                     + QString::fromUtf8(e.what()));
            // complete stays false, so the embedded look-ups are skipped and the panel shows the
            // abort.
            complete = false;
            break;
        }
    }
    // addEmbeddedLookups itself returns at once on a non-SQLite connection.
    if (complete)
        erp::addEmbeddedLookups(erp_);
    // The upgrade may have widened columns.
    erp_.forgetTextWidths();
    if (status_)
        status_(kResultPanel, complete ? QStringLiteral("Datenbankcheck vollstaendig OK")
                                       : QStringLiteral("Datenbankcheck abgebrochen"));
    // Lets the event loop repaint the status bar with the result before the caller continues.
    QCoreApplication::processEvents();
}

bool TDatabaseChecker::dbbefehl(const QString& tempsql)
{
    // The panel shows each statement before it runs, so during a long wait it names the statement
    // that is holding up the start.
    if (status_)
        status_(kStatementPanel, tempsql);
    try {
        // exec raises db::DbError on failure; every failure other than a time-out, such as a
        // column that already exists, is dropped here.
        erp_.exec(tempsql);
    } catch (const db::DbError& e) {
        if (e.timedOut())
            throw;
    }
    return false;
}
