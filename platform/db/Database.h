#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <stdexcept>
#include <unordered_map>

// Access layer over Qt SQL with the two ERP dialects: Microsoft SQL Server (ODBC over
// FreeTDS) and the embedded ERP database (SQLite). Every value is bound; dialect
// differences stay in here.
namespace db {

enum class Dialect { SqlServer, Sqlite };

class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& what, bool timedOut = false)
        : std::runtime_error(what), timedOut_(timedOut)
    {
    }
    // The statement waited for a lock of another client or ran past its time-out.
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

// A transaction that could not be rolled back: what it wrote may still be pending.
class RollbackFailed : public DbError {
public:
    using DbError::DbError;
};

// How long one statement on SQL Server may run, a lock wait included.
inline constexpr int kStatementTimeoutSeconds = 60;

// The provider value "SQLite" selects the embedded ERP file; every other value a SQL Server.
Dialect dialectFor(const QString& driver);

// The five connection values as the settings row stores them.
struct ConnectionValues {
    QString server;
    QString database;
    QString user;
    QString password;
    QString driver;

    Dialect dialect() const { return dialectFor(driver); }
};

// ODBC value in braces, "}" doubled, so that ";" or "}" cannot end it early.
QString braceQuote(const QString& value);

// The ODBC connection string for SQL Server over FreeTDS.
QString odbcConnectionString(const ConnectionValues& v);

// The connection text the program keeps: the ODBC string, or the path of the embedded file
// (a relative name is taken below the program folder).
QString connectionText(const ConnectionValues& v, const QString& programFolder);

// "SELECT ..." limited to n rows: TOP n on SQL Server, LIMIT n on SQLite.
QString limitRows(const QString& select, int n, Dialect dialect);

// "SELECT ... ORDER BY ..." from row `offset` on, at most n rows: LIMIT and OFFSET on SQLite,
// OFFSET and FETCH on SQL Server.
QString pageRows(const QString& orderedSelect, qint64 offset, qint64 n, Dialect dialect);

// The statement that reads a table's declared text widths (the table name bound): column name
// and width on SQL Server, column name and declared type on SQLite.
QString textWidthQuery(Dialect dialect);

// Reads a date-time column whatever form the dialect returns it in.
QDateTime toDateTime(const QVariant& value);

class Connection {
public:
    explicit Connection(QString name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the connection; throws DbError with the driver's message.
    void open(const ConnectionValues& values, const QString& programFolder);
    void close();
    bool isOpen() const;
    Dialect dialect() const { return dialect_; }
    QSqlDatabase database() const;

    // Runs one statement with bound values; throws DbError when it is refused.
    QSqlQuery exec(const QString& sql, const QVariantList& params = {}) const;
    // Runs an INSERT, UPDATE or DELETE like exec; its statement stays prepared for the next
    // call with the same text.
    void write(const QString& sql, const QVariantList& params = {}) const;
    // The first column of the first row, or a null value when there is no row. The statement
    // stays prepared like write's.
    QVariant scalar(const QString& sql, const QVariantList& params = {}) const;
    // Runs a SELECT like exec and gives each of its rows to `row`; the statement stays prepared
    // like write's, so `row` must not run it again.
    void eachRow(const QString& sql, const QVariantList& params, const std::function<void(const QSqlQuery&)>& row) const;
    // Runs one statement; false when it was refused (the refusal is not reported).
    bool tryExec(const QString& sql) const;

    // "SELECT ..." limited to n rows: TOP n on SQL Server, LIMIT n on SQLite.
    QString limitRows(const QString& select, int n) const;
    // "SELECT ... ORDER BY ..." from its row `offset` on, at most n rows: LIMIT and OFFSET on
    // SQLite, OFFSET and FETCH on SQL Server.
    QString pageRows(const QString& orderedSelect, qint64 offset, qint64 n) const;

    // The width the database declares for a text column: n of nvarchar(n), 0 for text without
    // limit, -1 when it does not know the column (or it is no text). Each table is asked once
    // per connection.
    int textWidth(const QString& table, const QString& column) const;
    // Forgets the widths read so far (after a schema change).
    void forgetTextWidths() const
    {
        widths_.clear();
        asked_.clear();
    }

    // On SQLite the write lock is taken at the start (waiting for another client like any
    // statement), so a busy database refuses a transaction before it wrote anything.
    // Transactions nest: only the outermost begins and commits; a rollback at any depth rolls
    // the whole transaction back, and the outer commit then raises.
    void begin();
    void commit();
    // Throws RollbackFailed when the transaction is still open afterwards.
    void rollback();

private:
    QSqlQuery& runPrepared(const QString& sql, const QVariantList& params) const;
    // A statement of this connection, prepared, with the statement time-out on SQL Server.
    void prepare(QSqlQuery& q, const QString& sql) const;
    DbError error(const QSqlError& e) const;
    void readTextWidths(const QString& table) const;

    QString name_;
    Dialect dialect_ = Dialect::Sqlite;
    // Prepared statements by their text; they belong to the open connection.
    mutable std::unordered_map<QString, QSqlQuery> prepared_;
    // "table.column" in lower case -> width, for the tables read so far ("table." marks one).
    mutable QHash<QString, int> widths_;
    // The answers so far by the names as the callers spell them: table -> column -> width.
    mutable QHash<QString, QHash<QString, int>> asked_;
    int depth_ = 0;
    bool rolledBack_ = false;
};

// Rolls back unless committed (a failure of that rollback cannot be reported from here: use
// inTransaction where it must be).
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    // Throws RollbackFailed when it failed.
    void rollback();

private:
    Connection& c_;
    bool done_ = false;
};

// Which of the values stand in `column` of `table` exactly as given, asked through the column's
// index in chunks; `where` (with its bound `params` first) narrows the rows further. The
// database compares by its own rule (letter case and trailing blanks ignored); the exact
// comparison here keeps the answer the values' own. Empty values are never found.
QSet<QString> existingValues(const Connection& c, const QString& table, const QString& column,
                             const QStringList& values, const QString& where = {}, const QVariantList& params = {});

// Runs the work in one transaction: committed when it returns, rolled back when it raises.
// The error is raised again, or RollbackFailed in its place when the rollback failed.
void inTransaction(Connection& c, const std::function<void()>& work);

} // namespace db
