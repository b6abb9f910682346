/*
 * Sets up and tunes an embedded SQLite ERP database; the functions that take a connection or
 * connection values first check the dialect and do nothing for other servers.
 * createEmbeddedWhenEmpty lays out a file with no tables and fills its basic tables with default
 * rows in one transaction. addEmbeddedLookups adds the layout's indexes tagged as embedded
 * look-ups and seeds sqlite_stat1 with row figures for the query planner. missingEmbeddedFile and
 * missingFileText let a caller refuse a SQLite file that does not exist.
 */
#include "core/EmbeddedErp.h"

#include "core/ErpLayout.h"
#include "platform/db/Database.h"

#include <QFileInfo>

namespace erp {
namespace {

// One Laender row. The code fills the short key and the ISO two-letter column, and, lower-cased
// behind a dot, the domain ending; eu becomes EULand.
struct Country {
    const char* code;
    const char* land; // the ERP's short name (20)
    const char* english;
    const char* iso3;
    int isoNum;
    const char* currency;
    const char* kfz;
    int eu;
};

// The ERP keys countries by their two-letter ISO code, as shops deliver it.
constexpr Country kCountries[] = {
    {"DE", "Deutschland", "Germany", "DEU", 276, "EUR", "D", 1},
    {"AT", "Österreich", "Austria", "AUT", 40, "EUR", "A", 1},
    {"CH", "Schweiz", "Switzerland", "CHE", 756, "CHF", "CH", 0},
    {"LI", "Liechtenstein", "Liechtenstein", "LIE", 438, "CHF", "FL", 0},
    {"FR", "Frankreich", "France", "FRA", 250, "EUR", "F", 1},
    {"IT", "Italien", "Italy", "ITA", 380, "EUR", "I", 1},
    {"NL", "Niederlande", "Netherlands", "NLD", 528, "EUR", "NL", 1},
    {"BE", "Belgien", "Belgium", "BEL", 56, "EUR", "B", 1},
    {"LU", "Luxemburg", "Luxembourg", "LUX", 442, "EUR", "L", 1},
    {"DK", "Dänemark", "Denmark", "DNK", 208, "DKK", "DK", 1},
    {"SE", "Schweden", "Sweden", "SWE", 752, "SEK", "S", 1},
    {"FI", "Finnland", "Finland", "FIN", 246, "EUR", "FIN", 1},
    {"NO", "Norwegen", "Norway", "NOR", 578, "NOK", "N", 0},
    {"PL", "Polen", "Poland", "POL", 616, "PLN", "PL", 1},
    {"CZ", "Tschechien", "Czechia", "CZE", 203, "CZK", "CZ", 1},
    {"SK", "Slowakei", "Slovakia", "SVK", 703, "EUR", "SK", 1},
    {"SI", "Slowenien", "Slovenia", "SVN", 705, "EUR", "SLO", 1},
    {"HU", "Ungarn", "Hungary", "HUN", 348, "HUF", "H", 1},
    {"HR", "Kroatien", "Croatia", "HRV", 191, "EUR", "HR", 1},
    {"ES", "Spanien", "Spain", "ESP", 724, "EUR", "E", 1},
    {"PT", "Portugal", "Portugal", "PRT", 620, "EUR", "P", 1},
    {"IE", "Irland", "Ireland", "IRL", 372, "EUR", "IRL", 1},
    {"GB", "Großbritannien", "United Kingdom", "GBR", 826, "GBP", "GB", 0},
    {"GR", "Griechenland", "Greece", "GRC", 300, "EUR", "GR", 1},
    {"US", "USA", "United States", "USA", 840, "USD", "USA", 0},
};

// number becomes the Zahlungsbedingung key, days fills TageZiel and directDebit fills the
// Lastschrift flag.
struct PaymentTerm {
    int number;
    const char* text;
    int days;
    bool directDebit;
};

// Terms 1 to 6; only the invoice term has 14 days, and only Lastschrift sets the direct-debit
// flag.
constexpr PaymentTerm kPaymentTerms[] = {
    {1, "Vorkasse", 0, false},
    {2, "Rechnung zahlbar innerhalb 14 Tagen ohne Abzug", 14, false},
    {3, "Nachnahme", 0, false},
    {4, "PayPal", 0, false},
    {5, "Lastschrift", 0, true},
    {6, "Barzahlung", 0, false},
};

// Each name becomes one row that holds only that name.
constexpr const char* kTransport[] = {"DHL Paket", "DPD", "GLS", "Hermes", "UPS", "Deutsche Post", "Selbstabholung"};

constexpr const char* kUnits[] = {"Stück", "kg", "g", "l", "ml", "m", "m²", "Paar", "Packung"};

// Inserted in order with the numbers 0 to 8, so an entry's position is its PreisBerechnung key;
// "Verkaufspreis" becomes 1 with the text "1 - Verkaufspreis".
constexpr const char* kPriceRules[] = {
    "Preis manuell",
    "Verkaufspreis",
    "Rabattpreis 1",
    "Rabattpreis 2",
    "Rabattpreis 3",
    "Rabattpreis 4",
    "Rabattpreis 5",
    "Verkaufspreis abzüglich Parameter in Prozent (2 Nachkommastellen)",
    "Verkaufspreis abzüglich Parameter in Prozent (1 Nachkommastelle)",
};

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Inserts one sysdat row (country DE, rates 19 and 7 followed by four zeros, KuerzelRechnung "R"),
// then the fixed lists. A failing insert throws before the caller's tx.commit is reached.
void insertBasicRows(db::Connection& c)
{
    c.exec(QStringLiteral("INSERT INTO sysdat (Laenderkuerzel, MWST01, MWST02, MWST03, MWST04, MWST05, MWST06, "
                          "KuerzelRechnung) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {QStringLiteral("DE"), 19.0, 7.0, 0.0, 0.0, 0.0, 0.0, QStringLiteral("R")});
    // For example, AT gives Laenderkuerzel and ISO3166LK2 "AT", DomainEndung ".at", ISO3166NUM 40
    // and EULand 1.
    for (const Country& k : kCountries) {
        c.exec(QStringLiteral("INSERT INTO Laender (Laenderkuerzel, Land, ISO3166LK2, LandGerman, LandEnglish, "
                              "ISO3166LK3, ISO3166NUM, DomainEndung, ISOWaehrung, KFZLKZ, EULand) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {u(k.code), u(k.land), u(k.code), u(k.land), u(k.english), u(k.iso3), k.isoNum,
                QLatin1Char('.') + u(k.code).toLower(), u(k.currency), u(k.kfz), k.eu});
    }
    for (const PaymentTerm& p : kPaymentTerms) {
        c.exec(QStringLiteral("INSERT INTO Zahlungsbedingung (Zahlungsbedingung, ZahlungsbedingungText, TageZiel, "
                              "Lastschrift, Warenkredit, Kasse) VALUES (?, ?, ?, ?, ?, ?)"),
               {p.number, u(p.text), p.days, p.directDebit, false, false});
    }
    for (const char* name : kTransport)
        c.exec(QStringLiteral("INSERT INTO Transportbedingung (Transportbedingung) VALUES (?)"), {u(name)});
    for (const char* name : kUnits)
        c.exec(QStringLiteral("INSERT INTO Mengenarten (ArtderMenge) VALUES (?)"), {u(name)});
    int rule = 0;
    for (const char* text : kPriceRules) {
        c.exec(QStringLiteral("INSERT INTO ShopPreisberechnung (PreisBerechnung, PreisBerechnungText) VALUES (?, ?)"),
               {rule, QString::number(rule) + QStringLiteral(" - ") + u(text)});
        ++rule;
    }
}

// The planner figures stand for a table of this many rows.
constexpr auto kTableRows = "1000000";

} // namespace

// Creates each index tagged kEmbeddedLookup if it is absent. tryExec drops refusals, so an index
// whose table is missing is simply skipped.
void addEmbeddedLookups(db::Connection& erp)
{
    if (erp.dialect() != db::Dialect::Sqlite)
        return;
    for (const Table& tb : tables()) {
        for (const Index& ix : tb.indexes) {
            if (ix.addedBy == kEmbeddedLookup)
                erp.tryExec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                                .arg(QLatin1String(ix.name), tb.tableName(), QLatin1String(ix.columns)));
        }
    }
    // Creates sqlite_stat1 when missing.
    erp.tryExec(QStringLiteral("ANALYZE sqlite_master"));
    // Adds a row only when the index exists and has no figures yet, so figures written by ANALYZE
    // or by an earlier run are kept. The stat value is kTableRows, a space, then the index's
    // rowsPer.
    const QString add = QStringLiteral(
        "INSERT INTO sqlite_stat1 (tbl, idx, stat) SELECT ?, ?, ? WHERE EXISTS (SELECT 1 FROM sqlite_master "
        "WHERE type = 'index' AND name = ?) AND NOT EXISTS (SELECT 1 FROM sqlite_stat1 WHERE idx = ?)");
    // exec throws here, unlike tryExec, so the first failure stops all further figures.
    try {
        for (const Table& tb : tables()) {
            for (const Index& ix : tb.indexes) {
                if (!ix.rowsPer)
                    continue;
                const QString name = QString::fromLatin1(ix.name);
                erp.exec(add, {tb.tableName(), name,
                               QString::fromLatin1(kTableRows) + QLatin1Char(' ') + QString::fromLatin1(ix.rowsPer),
                               name, name});
            }
        }
    } catch (const db::DbError&) {
        // Without the figures the look-ups still answer, only slower.
        return;
    }
    // Makes the planner read the figures again.
    erp.tryExec(QStringLiteral("ANALYZE sqlite_master"));
}

// Lays out only a SQLite database with no tables at all, so a file that already holds tables is
// left as it is; returns whether it laid out the database.
bool createEmbeddedWhenEmpty(db::Connection& erp)
{
    if (erp.dialect() != db::Dialect::Sqlite)
        return false;
    if (erp.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")).toInt() > 0)
        return false;
    // The layout and the basic rows go into one transaction, which is committed only after the
    // last insert.
    db::Transaction tx(erp);
    for (const QString& ddl : installationDdl())
        erp.exec(ddl);
    insertBasicRows(erp);
    tx.commit();
    return true;
}

// Empty for other dialects, for an empty connection text and for a file that exists; otherwise the
// connection text built against the program folder, which is the file that would be opened.
QString missingEmbeddedFile(const db::ConnectionValues& values, const QString& programFolder)
{
    if (values.dialect() != db::Dialect::Sqlite)
        return {};
    const QString file = db::connectionText(values, programFolder);
    return file.isEmpty() || QFileInfo::exists(file) ? QString() : file;
}

// Puts the file name between German low and high quotation marks.
QString missingFileText(const QString& file)
{
    return QStringLiteral("Die ERP-Datenbankdatei \u201E%1\u201C gibt es nicht.").arg(file);
}

} // namespace erp
