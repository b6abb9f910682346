#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <stdexcept>
#include <unordered_map>

// Access layer over Qt SQL with the two ERP dialects: Microsoft SQL Server (ODBC over
// FreeTDS) and the embedded ERP database (SQLite). Every value is bound; dialect
// differences stay in here.
namespace db {

enum class Dialect { SqlServer, Sqlite };

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    // Runs one statement; false when it was refused (the refusal is not reported).
    bool tryExec(const QString& sql) const;

    // "SELECT ..." limited to n rows: TOP n on SQL Server, LIMIT n on SQLite.
    QString limitRows(const QString& select, int n) const;
    // "SELECT ... ORDER BY ..." from its row `offset` on, at most n rows: LIMIT and OFFSET on
    // SQLite, OFFSET and FETCH on SQL Server.
    QString pageRows(const QString& orderedSelect, qint64 offset, qint64 n) const;

    void begin();
    void commit();
    void rollback();

private:
    QSqlQuery& runPrepared(const QString& sql, const QVariantList& params) const;

    QString name_;
    Dialect dialect_ = Dialect::Sqlite;
    // Prepared statements by their text; they belong to the open connection.
    mutable std::unordered_map<QString, QSqlQuery> prepared_;
};

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& c_;
    bool done_ = false;
};

} // namespace db
