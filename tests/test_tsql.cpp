/*
 * Collects the SQL the program runs on the embedded ERP and checks that its SQL Server form parses
 * with sqlfluff's T-SQL grammar. A SQLite trace on the ERP connection records each statement's
 * text while the test drives the database check, a shop import with write-back and the order
 * review. Embedded-only statements are dropped, row limits go through the access layer, the page
 * clause is stripped and markers become @p parameters; the upgrade statements and the text-width
 * query are added in SQL Server form. tsqlFaults parses all of them in one sqlfluff run and flags
 * unparsable statements and unlisted functions.
 */
#include "support/Harness.h"

#include "core/DatabaseChecker.h"
#include "core/EmbeddedErp.h"
#include "core/ErpLayout.h"
#include "exchange/OrderRows.h"
#include "exchange/ShopDefinitions.h"
#include "fakes/ShopwareServer.h"
#include "platform/db/Database.h"
#include "ui/exchange/ExchangeWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>

// We have no SQL Server here: every statement the program runs on the embedded ERP in its
// flows, and the SQL Server form of every text the access layer renders per dialect, must at
// least parse with a T-SQL grammar (sqlfluff, dialect tsql).
namespace {

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

int traced(unsigned, void* context, void* statement, void*)
{
    // Called by sqlite3_trace_v2 for SQLITE_TRACE_STMT with the prepared statement; sqlite3_sql
    // gives its text with the markers as written, and simplified() collapses whitespace, so a
    // statement that runs many times becomes one set entry.
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql)
        static_cast<std::set<QString>*>(context)->insert(QString::fromUtf8(sql).simplified());
    return 0;
}

sqlite3* handleOf(const db::Connection& c)
{
    const QVariant v = c.database().driver()->handle();
    // The QSQLITE driver's handle is a QVariant holding a sqlite3 pointer; for any other type name
    // the result is null, and the test stops at its ASSERT_NE.
    return v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(v.constData()) : nullptr;
}

// "?" and ":0" markers (as the driver passes them on) as T-SQL parameters; quoted texts stay.
QString withParameters(const QString& sql)
{
    QString out;
    // quoted flips at every single quote, so text inside literals is copied unchanged; a doubled
    // quote flips twice and stays inside.
    bool quoted = false;
    int n = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // A named marker ":name" is consumed up to its last letter, digit or underscore and, like
        // "?", becomes the next @p number: "a = :id AND b = ?" gives "a = @p1 AND b = @p2".
        if (!quoted && c == QLatin1Char(':') && i + 1 < sql.size() && sql.at(i + 1).isLetterOrNumber()) {
            while (i + 1 < sql.size() && (sql.at(i + 1).isLetterOrNumber() || sql.at(i + 1) == QLatin1Char('_')))
                ++i;
            out += QStringLiteral("@p") + QString::number(++n);
        } else if (!quoted && c.isLetter() && (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == QLatin1Char('_')))) {
            // SQL Server takes any letter in a plain name, the grammar ASCII only: "Länge" as [Länge].
            qsizetype end = i;
            while (end < sql.size() && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_')))
                ++end;
            const QString word = sql.mid(i, end - i);
            const bool plain = std::all_of(word.cbegin(), word.cend(), [](QChar w) { return w.unicode() < 128; });
            // A whole word starting here is copied as it is when it is all ASCII or already
            // follows '[', and is bracketed otherwise; i then jumps to the word's last character.
            out += plain || (i > 0 && sql.at(i - 1) == QLatin1Char('[')) ? word : QLatin1Char('[') + word + QLatin1Char(']');
            i = end - 1;
        } else if (!quoted && c == QLatin1Char('?')) {
            out += QStringLiteral("@p") + QString::number(++n);
        } else {
            out += c;
        }
    }
    return out;
}

// Statements only the embedded ERP runs (its own set-up, locks and look-ups); their SQL Server
// counterparts are added from the access layer and the upgrade list instead.
bool embeddedOnly(const QString& sql)
{
    static const QRegularExpression only(
        QStringLiteral(R"(^(PRAGMA|BEGIN|COMMIT|ROLLBACK|ANALYZE|CREATE INDEX IF NOT EXISTS)\b|sqlite_master|sqlite_stat|pragma_table_info)"),
        QRegularExpression::CaseInsensitiveOption);
    // Built once from the SQLite forms of the upgrade statements and the installation DDL,
    // simplified like the traced texts; the upgrade statements come back later in their SQL Server
    // form.
    static const std::set<QString> upgradeForms = [] {
        std::set<QString> forms;
        for (int n = 1; n <= TDatabaseChecker::statementCount(); ++n)
            forms.insert(TDatabaseChecker::statementText(n, db::Dialect::Sqlite).simplified());
        for (const QString& ddl : erp::installationDdl())
            forms.insert(ddl.simplified());
        return forms;
    }();
    return only.match(sql).hasMatch() || upgradeForms.count(sql);
}

// The SQL Server form of a statement the embedded ERP ran: row limits and pages are the access
// layer's.
QString sqlServerForm(const QString& sql)
{
    static const QRegularExpression paged(QStringLiteral(R"(^(.*) LIMIT (\d+) OFFSET (\d+)$)"));
    static const QRegularExpression limited(QStringLiteral(R"(^(.*) LIMIT (\d+)$)"));
    // The paged form is tried first, and its values reach pageRows as offset then count: "SELECT a
    // FROM t LIMIT 20 OFFSET 40" calls pageRows("SELECT a FROM t", 40, 20, SqlServer).
    if (const QRegularExpressionMatch m = paged.match(sql); m.hasMatch())
        return db::pageRows(m.captured(1), m.captured(3).toLongLong(), m.captured(2).toLongLong(), db::Dialect::SqlServer);
    const QRegularExpressionMatch m = limited.match(sql);
    // A statement without a trailing LIMIT is returned unchanged.
    return m.hasMatch() ? db::limitRows(m.captured(1), m.captured(2).toInt(), db::Dialect::SqlServer) : sql;
}

// The grammar of sqlfluff 1.4 lacks OFFSET ... FETCH (SQL Server 2012 on); the access layer's
// page clause is fixed text, so the statement before it is what gets parsed.
QString withoutPageClause(const QString& sql)
{
    static const QRegularExpression page(QStringLiteral(R"( OFFSET \d+ ROWS FETCH NEXT \d+ ROWS ONLY$)"));
    // Removes the clause only at the very end of the text.
    return QString(sql).remove(page);
}

// Functions of T-SQL that the program's statements may call.
const QStringList kTsqlFunctions = {q("COUNT"), q("MAX"), q("MIN"), q("SUM"), q("ISNULL"), q("COALESCE"),
                                    q("GETDATE"), q("LEN"), q("UPPER"), q("LOWER"), q("LTRIM"), q("RTRIM"),
                                    q("CAST"), q("CONVERT"), q("ROUND"), q("ABS"), q("SUBSTRING"), q("REPLACE")};

void collectFunctions(const QJsonValue& v, QStringList& out)
{
    // Walks arrays and objects depth first and collects the upper-cased value of every
    // function_name_identifier key, so count and COUNT compare alike against kTsqlFunctions.
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            collectFunctions(e, out);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() == QLatin1String("function_name_identifier"))
                out << it.value().toString().toUpper();
            else
                collectFunctions(it.value(), out);
        }
    }
}

bool hasKey(const QJsonValue& v, const QString& key)
{
    // Returns true at the first object key equal to key anywhere in the tree.
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (hasKey(e, key))
                return true;
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key() == key || hasKey(it.value(), key))
                return true;
    }
    return false;
}

// Each statement with what is wrong with it in T-SQL; those that parse are left out.
std::map<QString, QString> tsqlFaults(const QStringList& statements)
{
    QTemporaryDir dir;
    for (int i = 0; i < statements.size(); ++i) {
        // Names run s0000.sql, s0001.sql and so on, so each file's index is read back from its
        // name: s0007 gives 7.
        QFile f(dir.filePath(QStringLiteral("s%1.sql").arg(i, 4, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly))
            return {{q("<no file>"), f.fileName()}};
        f.write(statements.at(i).toUtf8() + '\n');
    }
    QProcess parser;
    parser.start(QStringLiteral("sqlfluff"), {QStringLiteral("parse"), QStringLiteral("--dialect"), QStringLiteral("tsql"),
                                               QStringLiteral("--format"), QStringLiteral("json"), dir.path()});
    // One sqlfluff run over the whole folder, allowed up to 600000 ms; set-up failures come back
    // as a single pseudo-entry, so a caller sees a fault rather than an empty result.
    if (!parser.waitForFinished(600000))
        return {{q("<sqlfluff>"), q("did not run: ") + parser.errorString()}};
    const QJsonDocument doc = QJsonDocument::fromJson(parser.readAllStandardOutput());
    std::map<QString, QString> faults;
    // Anything other than one JSON entry per file counts as a failed run and is reported with the
    // first 500 characters of standard error.
    if (!doc.isArray() || doc.array().size() != statements.size())
        return {{q("<sqlfluff>"), QString::fromUtf8(parser.readAllStandardError()).left(500)}};
    for (const QJsonValue& file : doc.array()) {
        const QString path = file.toObject().value(QStringLiteral("filepath")).toString();
        const QString sql = statements.at(QFileInfo(path).completeBaseName().mid(1).toInt());
        const QJsonValue tree = file.toObject().value(QStringLiteral("segments"));
        // A statement with any unparsable segment gets that fault alone; otherwise each function
        // outside the list overwrites the fault, so the last one found is the one reported.
        if (hasKey(tree, QStringLiteral("unparsable"))) {
            faults[sql] = q("unparsable");
            continue;
        }
        QStringList functions;
        collectFunctions(tree, functions);
        for (const QString& f : functions)
            if (!kTsqlFunctions.contains(f))
                faults[sql] = q("function ") + f;
    }
    return faults;
}

// A Shopware order whose values line up with the shop row the test writes: shopId 1 as Shop_ID, id
// 1000 above ShopAbOrderNummer 999, and the article numbers ABC-1 and SW-ABC-2 beside the seeded
// articles ABC-1 and ABC-2 and the SW- prefix.
const char* const kOrder =
    R"({"id":1000,"number":"21000","shopId":1,"partnerId":"p","transactionId":"T-1","internalComment":"",)"
    R"("orderTime":"2026-12-09T14:35:07+0100","currency":"EUR","invoiceAmount":25.5,"invoiceShipping":"4.90",)"
    R"("orderStatus":{"id":0,"name":"open","description":"Offen"},"payment":{"id":5,"description":"Rechnung"},)"
    R"("paymentStatus":{"id":17,"description":"offen"},"billing":{"customerId":7,"lastName":"Muster","firstName":"Erika",)"
    R"("company":"","zipCode":"12345","city":"Berlin","street":"Hauptstr. 1","phone":"030 1","country":{"iso":"DE"}},)"
    R"("shipping":{"lastName":"Muster","firstName":"Erika","company":"","zipCode":"12345","city":"Berlin",)"
    R"("street":"Hauptstr. 1","country":{"iso":"AT"}},"customer":{"email":"erika@example.org"},)"
    R"("dispatch":{"name":"DHL"},"details":[{"id":10001,"orderId":1000,"number":"21000","articleNumber":"ABC-1",)"
    R"("articleName":"Becher","quantity":1,"price":12.50,"taxRate":19},{"id":10002,"orderId":1000,"number":"21000",)"
    R"("articleNumber":"SW-ABC-2","articleName":"Teller","quantity":2,"price":6.5,"taxRate":19}]})";

} // namespace

TEST(TsqlDialect, TheParserRefusesTheSlipsItIsThereFor)
{
    // Each slip is SQLite syntax or a bare ? marker that withParameters would have rewritten; each
    // must get a fault, while the two fine statements get none.
    const QStringList slips = {q("SELECT a FROM t LIMIT 5"), q("SELECT a || b FROM t"), q("SELECT date('now') FROM t"),
                               q("INSERT OR IGNORE INTO t (a) VALUES (@p1)"), q("SELECT IFNULL(a, 0) FROM t"),
                               q("INSERT INTO t (a) VALUES (@p1) ON CONFLICT DO NOTHING"), q("SELECT a FROM t WHERE b = ?")};
    const QStringList fine = {q("SELECT TOP 1 a FROM t WHERE b = @p1"), q("SELECT COUNT(*) FROM t")};
    const auto faults = tsqlFaults(slips + fine);
    for (const QString& s : slips)
        EXPECT_TRUE(faults.count(s)) << s.toStdString();
    for (const QString& s : fine)
        EXPECT_FALSE(faults.count(s)) << s.toStdString() << ": " << faults.count(s);
}

TEST(TsqlDialect, EveryStatementOfTheProgramParsesAsTsql)
{
    Harness h;
    h.start();
    db::Connection& erp = h.dm().ADOConnection1;
    // The test's own statements go through a second connection, which is not watched.
    db::Connection side(QStringLiteral("side"));
    side.open({QString(), erp.database().databaseName(), QString(), QString(), QStringLiteral("SQLite")}, QString());
    side.exec(q("INSERT INTO Artikel (Artikelnummer, Artikelueberschrift) VALUES ('ABC-1', 'Becher'), ('ABC-2', 'Teller')"));

    std::set<QString> ran;
    sqlite3* handle = handleOf(erp);
    ASSERT_NE(handle, nullptr);
    // The trace records into ran only from here on, so the seeding above is not part of the set.
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, traced, &ran);

    h.program.DatabaseChecker->datenbankcheck();
    h.dm().openSysdat();

    ShopwareServer server("api", "geheim");
    server.addOrder(1000, kOrder);
    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    shops.open();
    // A shop row that points at the fake server with the same user and password the server was
    // made with.
    shops.queryShops.append();
    shops.queryShops.setValue(q("ShopBezeichnung"), q("Laden"));
    shops.queryShops.setValue(q("ShopArt"), q("Shopware"));
    shops.queryShops.setValue(q("ShopScriptPfad"), server.baseUrl());
    shops.queryShops.setValue(q("ApiUserName"), q("api"));
    shops.queryShops.setValue(q("ApiPassword"), q("geheim"));
    shops.queryShops.setValue(q("Shop_ID"), 1);
    shops.queryShops.setValue(q("ShopAbOrderNummer"), 999);
    shops.queryShops.setValue(q("Artikelnummerpraefix"), q("SW-"));
    shops.queryShops.post();
    shops.refreshSettingsAndPaths();
    shops.keepPaymentMethods();

    {
        TDatenaustauschOnlineShops window(h.program.ctx, h.program.log, h.dm(), *h.program.GF, *h.program.Windows,
                                          h.form().schedule());
        window.show();
        window.automatik.btnAutoImportClick();
        // Between the two import runs, the import rows get order, delivery-note and parcel
        // references, and matching Auftrag and Lieferschein rows are added, so the second run
        // meets filled references.
        side.exec(q("UPDATE AuftragImport SET ReferenzAuftrag = 'A1', ReferenzLieferschein = 'L1', Paketnummer = '0034'"));
        side.exec(q("INSERT INTO Auftrag (Nummerkomplett, ReferenzLieferschein, Zahlungsbedingung) VALUES ('A1', 'L1', 2)"));
        side.exec(q("INSERT INTO Lieferschein (Nummerkomplett, Paketdienst, Paketnummer) VALUES ('L1', 'DHL', '0034')"));
        window.automatik.btnAutoImportClick();
        window.hide();
        window.show();
    }

    OrderRows rows(h.dm(), *h.program.GF, shops);
    rows.backFill();
    rows.reviewView(true);
    rows.wwDBGrid3RowChanged();
    rows.MenuItem4Click();
    rows.MenuItem3Click();
    shops.queryShops.setValue(q("ShopDomain"), q("shop.example.org"));
    shops.queryShops.post();
    shops.queryShops.deleteCurrent();
    erp.textWidth(q("AuftragImport"), q("OrderID"));
    // Stops the trace before ran is read; ran is destroyed before h, so a live trace could write
    // into it while the harness shuts down.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    QStringList statements;
    for (const QString& sql : ran) {
        if (!embeddedOnly(sql))
            statements << withParameters(withoutPageClause(sqlServerForm(sql)));
    }
    for (int n = 1; n <= TDatabaseChecker::statementCount(); ++n)
        statements << TDatabaseChecker::statementText(n, db::Dialect::SqlServer).simplified();
    statements << withParameters(db::textWidthQuery(db::Dialect::SqlServer));
    statements.removeDuplicates();
    // The flows above reach the order writer, the write-back, the review page and the shop rows.
    for (const char* reached : {"INSERT INTO AuftragImport", "UPDATE AuftragImport SET", "DELETE FROM AuftragImportShopEinstellungen",
                                "SELECT TOP 1", "FROM Auftrag WHERE"})
        EXPECT_FALSE(statements.filter(q(reached)).isEmpty()) << reached;

    const auto faults = tsqlFaults(statements);
    for (const auto& [sql, fault] : faults)
        ADD_FAILURE() << fault.toStdString() << ": " << sql.toStdString();
    // More than 150 statements shows that the trace and the filters left a real body of SQL to
    // parse.
    EXPECT_GT(statements.size(), 150);
}
