#include "platform/db/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QSqlResult>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <optional>

namespace db {
namespace {

// The ERP layout declares its text columns with a collation that every SQLite tool knows, so
// stock tools open the file; the program puts its own comparison under that name. Files of
// earlier builds name the collation ERPTEXT.
constexpr const char* kSqliteCollations[] = {"NOCASE", "ERPTEXT"};
constexpr qsizetype kPreparedLimit = 64;

// Where unixODBC finds the FreeTDS driver; the registered name serves when no file is found.
QString freeTdsDriver()
{
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
                          "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so",
                          "/usr/lib/odbc/libtdsodbc.so"}) {
        if (QFileInfo::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    }
    return QStringLiteral("FreeTDS");
}

QString trimTrailingBlanks(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

// SQL Server's default collation: letter case and trailing blanks do not count.
int compareErpTextFully(int lenA, const char* a, int lenB, const char* b)
{
    const QString sa = trimTrailingBlanks(QString::fromUtf8(a, lenA));
    const QString sb = trimTrailingBlanks(QString::fromUtf8(b, lenB));
    const int c = sa.compare(sb, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Indexes and sorts call this for every step: plain ASCII is compared in place, anything
// else the full way.
int compareErpText(void*, int lenA, const void* a, int lenB, const void* b)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    int la = lenA;
    int lb = lenB;
    while (la > 0 && x[la - 1] == ' ')
        --la;
    while (lb > 0 && y[lb - 1] == ' ')
        --lb;
    const int n = std::min(la, lb);
    for (int i = 0; i < n; ++i) {
        unsigned char cx = x[i];
        unsigned char cy = y[i];
        if ((cx | cy) & 0x80)
            return compareErpTextFully(lenA, static_cast<const char*>(a), lenB, static_cast<const char*>(b));
        if (cx >= 'A' && cx <= 'Z')
            cx += 'a' - 'A';
        if (cy >= 'A' && cy <= 'Z')
            cy += 'a' - 'A';
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

sqlite3* sqliteHandle(const QSqlDatabase& d)
{
    const QVariant v = d.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// ODBC has no connection-wide query time-out: it is set on each statement handle.
void setStatementTimeout(const QSqlQuery& q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "SQLHANDLE") != 0)
        return;
    SQLHANDLE statement = *static_cast<const SQLHANDLE*>(h.constData());
    if (statement)
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kStatementTimeoutSeconds)), 0);
}

// n of a declared "NVARCHAR(n)", "VARCHAR(n)", "NCHAR(n)" ...; 0 for text without limit; -1 else.
int declaredWidth(const QString& type)
{
    static const QRegularExpression sized(QStringLiteral(R"(^\s*N?(?:VAR)?CHAR\s*\(\s*(\d+|MAX)\s*\))"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression unlimited(QStringLiteral(R"(^\s*N?TEXT\b)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = sized.match(type);
    if (m.hasMatch())
        return m.captured(1).compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0 ? 0 : m.captured(1).toInt();
    return unlimited.match(type).hasMatch() ? 0 : -1;
}

QString errorText(const QSqlError& e)
{
    QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("unbekannter Datenbankfehler") : t;
}

// SQLite keeps dates as ISO text; one form for all so that comparisons hold.
QVariant bindable(const QVariant& v, Dialect d)
{
    if (d != Dialect::Sqlite || v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        return t.toString(t.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                          : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return QStringLiteral("1899-12-30 ") + v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

// True when `bound` is `v` exactly: same type and the same value, bit for bit for numbers.
// Other types never count as the same.
bool boundAlready(const QVariant& bound, const QVariant& v)
{
    if (bound.isNull() || v.isNull() || bound.typeId() != v.typeId())
        return false;
    switch (v.typeId()) {
    case QMetaType::QString: {
        // A null text is bound as NULL, an empty one as text: they differ here.
        const auto& a = *static_cast<const QString*>(bound.constData());
        const auto& b = *static_cast<const QString*>(v.constData());
        return a.isNull() == b.isNull() && a == b;
    }
    case QMetaType::Double:
        return std::bit_cast<quint64>(*static_cast<const double*>(bound.constData()))
            == std::bit_cast<quint64>(*static_cast<const double*>(v.constData()));
    case QMetaType::Int:
    case QMetaType::LongLong:
        return bound.toLongLong() == v.toLongLong();
    default:
        return false;
    }
}

} // namespace

QString limitRows(const QString& select, int n, Dialect dialect)
{
    if (dialect == Dialect::Sqlite)
        return select + QStringLiteral(" LIMIT ") + QString::number(n);
    QString s = select;
    const qsizetype at = s.indexOf(QLatin1String("SELECT"), 0, Qt::CaseInsensitive);
    qsizetype insertAt = at + 6;
    const QString rest = s.mid(insertAt).trimmed();
    if (rest.startsWith(QLatin1String("DISTINCT "), Qt::CaseInsensitive))
        insertAt = s.indexOf(QLatin1String("DISTINCT"), insertAt, Qt::CaseInsensitive) + 8;
    s.insert(insertAt, QStringLiteral(" TOP ") + QString::number(n));
    return s;
}

QString pageRows(const QString& orderedSelect, qint64 offset, qint64 n, Dialect dialect)
{
    if (dialect == Dialect::Sqlite)
        return orderedSelect + QStringLiteral(" LIMIT %1 OFFSET %2").arg(n).arg(offset);
    return orderedSelect + QStringLiteral(" OFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(offset).arg(n);
}

QString textWidthQuery(Dialect dialect)
{
    // SQL Server gives -1 for nvarchar(max); SQLite keeps the declared type text.
    return dialect == Dialect::SqlServer
        ? QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS "
                         "WHERE TABLE_NAME = ? AND CHARACTER_MAXIMUM_LENGTH IS NOT NULL")
        : QStringLiteral("SELECT name, type FROM pragma_table_info(?)");
}

Dialect dialectFor(const QString& driver)
{
    return driver.trimmed().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0
        ? Dialect::Sqlite
        : Dialect::SqlServer;
}

QString braceQuote(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString odbcConnectionString(const ConnectionValues& v)
{
    QString host = v.server.trimmed();
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        host = host.mid(4);
    QString port;
    const qsizetype comma = host.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
    }
    QString s = QStringLiteral("DRIVER=") + braceQuote(freeTdsDriver())
        + QStringLiteral(";SERVER=") + braceQuote(host);
    if (!port.isEmpty())
        s += QStringLiteral(";PORT=") + braceQuote(port);
    s += QStringLiteral(";DATABASE=") + braceQuote(v.database)
        + QStringLiteral(";UID=") + braceQuote(v.user)
        + QStringLiteral(";PWD=") + braceQuote(v.password)
        + QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    return s;
}

QString connectionText(const ConnectionValues& v, const QString& programFolder)
{
    if (v.dialect() == Dialect::SqlServer)
        return odbcConnectionString(v);
    const QString file = v.database.trimmed();
    if (file.isEmpty() || QDir::isAbsolutePath(file))
        return file;
    return programFolder + file;
}

namespace {

// The digits at [from, from + n) as a number; -1 when one of them is no digit.
int digitsAt(const QString& s, qsizetype from, qsizetype n)
{
    int v = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm", "yyyy-MM-dd hh:mm:ss" and with ".zzz", also with "T", read
// by place: the form the databases return, read without the general parser's cost. Anything
// else, and a local time the clock change skips, is left to the parser.
std::optional<QDateTime> readIsoDateTime(const QString& s)
{
    const qsizetype n = s.size();
    if (n != 10 && n != 16 && n != 19 && n != 23)
        return std::nullopt;
    if (s.at(4) != u'-' || s.at(7) != u'-')
        return std::nullopt;
    const QDate date(digitsAt(s, 0, 4), digitsAt(s, 5, 2), digitsAt(s, 8, 2));
    if (!date.isValid() || digitsAt(s, 0, 4) < 0)
        return std::nullopt;
    QTime time(0, 0);
    if (n > 10) {
        if ((s.at(10) != u' ' && s.at(10) != u'T') || s.at(13) != u':')
            return std::nullopt;
        if (n >= 19 && s.at(16) != u':')
            return std::nullopt;
        if (n == 23 && s.at(19) != u'.')
            return std::nullopt;
        const int h = digitsAt(s, 11, 2), m = digitsAt(s, 14, 2);
        const int sec = n >= 19 ? digitsAt(s, 17, 2) : 0;
        const int ms = n == 23 ? digitsAt(s, 20, 3) : 0;
        if (h < 0 || m < 0 || sec < 0 || ms < 0 || !QTime::isValid(h, m, sec, ms))
            return std::nullopt;
        time = QTime(h, m, sec, ms);
    }
    const QDateTime t(date, time);
    if (!t.isValid() || t.date() != date || t.time() != time)
        return std::nullopt;
    return t;
}

} // namespace

QDateTime toDateTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString s = value.toString().trimmed();
    if (const std::optional<QDateTime> t = readIsoDateTime(s))
        return *t;
    for (const char* form : {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss.zzz",
                             "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"}) {
        const QDateTime t = QDateTime::fromString(s, QString::fromLatin1(form));
        if (t.isValid())
            return t;
    }
    return {};
}

Connection::Connection(QString name) : name_(std::move(name)) {}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

void Connection::open(const ConnectionValues& values, const QString& programFolder)
{
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
    dialect_ = values.dialect();
    const QString text = connectionText(values, programFolder);
    if (dialect_ == Dialect::Sqlite) {
        if (text.isEmpty())
            throw DbError("Keine ERP-Datenbankdatei angegeben");
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        d.setDatabaseName(text);
        d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!d.open())
            throw DbError(errorText(d.lastError()).toStdString());
        sqlite3* h = sqliteHandle(d);
        for (const char* collation : kSqliteCollations) {
            if (!h || sqlite3_create_collation(h, collation, SQLITE_UTF8, nullptr, compareErpText) != SQLITE_OK) {
                d.close();
                throw DbError("SQLite-Sortierfolge konnte nicht angemeldet werden");
            }
        }
        tryExec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // A commit waits for the log file only, not for every page of the database.
        tryExec(QStringLiteral("PRAGMA journal_mode = WAL"));
        tryExec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        return;
    }
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
    d.setDatabaseName(text);
    d.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15;SQL_ATTR_CONNECTION_TIMEOUT=60"));
    if (!d.open())
        throw DbError(errorText(d.lastError()).toStdString());
}

void Connection::close()
{
    prepared_.clear();
    forgetTextWidths();
    if (!QSqlDatabase::contains(name_))
        return;
    QSqlDatabase d = QSqlDatabase::database(name_, false);
    if (d.isOpen())
        d.close();
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(name_, false);
}

QSqlQuery Connection::exec(const QString& sql, const QVariantList& params) const
{
    if (!isOpen())
        throw DbError("Keine Verbindung zur Datenbank");
    QSqlQuery q(database());
    q.setForwardOnly(true);
    prepare(q, sql);
    for (const QVariant& p : params)
        q.addBindValue(bindable(p, dialect_));
    if (!q.exec())
        throw error(q.lastError());
    return q;
}

void Connection::prepare(QSqlQuery& q, const QString& sql) const
{
    if (!q.prepare(sql))
        throw error(q.lastError());
    if (dialect_ == Dialect::SqlServer)
        setStatementTimeout(q);
}

DbError Connection::error(const QSqlError& e) const
{
    const QString code = e.nativeErrorCode();
    bool timedOut = false;
    if (dialect_ == Dialect::Sqlite) {
        // SQLITE_BUSY, SQLITE_LOCKED: another client held the lock past the busy time-out.
        timedOut = code == QLatin1String("5") || code == QLatin1String("6");
    } else {
        // HYT00/HYT01: the statement or login time-out ran out; 1222: the server's lock time-out.
        const QString t = e.text();
        timedOut = code == QLatin1String("1222") || t.contains(QLatin1String("HYT00")) || t.contains(QLatin1String("HYT01"))
            || t.contains(QLatin1String("timeout expired"), Qt::CaseInsensitive);
    }
    return DbError(errorText(e).toStdString(), timedOut);
}

void Connection::write(const QString& sql, const QVariantList& params) const
{
    runPrepared(sql, params);
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params) const
{
    QSqlQuery& q = runPrepared(sql, params);
    const QVariant value = q.next() ? q.value(0) : QVariant();
    // Read at once, so the statement is free for the next call.
    q.finish();
    return value;
}

void Connection::eachRow(const QString& sql, const QVariantList& params,
                         const std::function<void(const QSqlQuery&)>& row) const
{
    QSqlQuery& q = runPrepared(sql, params);
    // Read whole and finished, so the statement is free for the next call.
    const auto finish = qScopeGuard([&q] { q.finish(); });
    while (q.next())
        row(q);
}

QSqlQuery& Connection::runPrepared(const QString& sql, const QVariantList& params) const
{
    if (!isOpen())
        throw DbError("Keine Verbindung zur Datenbank");
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        // Statements built from changing column lists must not pile up.
        if (prepared_.size() >= kPreparedLimit)
            prepared_.clear();
        QSqlQuery q(database());
        q.setForwardOnly(true);
        prepare(q, sql);
        it = prepared_.emplace(sql, std::move(q)).first;
    }
    QSqlQuery& q = it->second;
    // A prepared statement keeps its bound values from one run to the next; binding costs
    // much in Qt, and rows written one after another repeat most of their values.
    for (int i = 0; i < params.size(); ++i) {
        QVariant v = bindable(params.at(i), dialect_);
        if (!boundAlready(q.boundValue(i), v))
            q.bindValue(i, std::move(v));
    }
    if (!q.exec()) {
        const DbError refused = error(q.lastError());
        prepared_.erase(it);
        throw refused;
    }
    return q;
}

bool Connection::tryExec(const QString& sql) const
{
    try {
        exec(sql);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

int Connection::textWidth(const QString& table, const QString& column) const
{
    QHash<QString, int>& columns = asked_[table];
    if (const auto known = columns.constFind(column); known != columns.cend())
        return *known;
    const QString prefix = table.toLower() + QLatin1Char('.');
    if (!widths_.contains(prefix))
        readTextWidths(table);
    const int width = widths_.value(prefix + column.toLower(), -1);
    columns.insert(column, width);
    return width;
}

void Connection::readTextWidths(const QString& table) const
{
    const QString prefix = table.toLower() + QLatin1Char('.');
    widths_.insert(prefix, -1);
    try {
        QSqlQuery q = exec(textWidthQuery(dialect_), {table});
        while (q.next()) {
            const int width = dialect_ == Dialect::SqlServer ? std::max(q.value(1).toInt(), 0)
                                                             : declaredWidth(q.value(1).toString());
            if (width >= 0)
                widths_.insert(prefix + q.value(0).toString().toLower(), width);
        }
    } catch (const DbError&) {
        // Unknown widths: the callers fall back to the layout's.
    }
}

QString Connection::limitRows(const QString& select, int n) const
{
    return db::limitRows(select, n, dialect_);
}

QString Connection::pageRows(const QString& orderedSelect, qint64 offset, qint64 n) const
{
    return db::pageRows(orderedSelect, offset, n, dialect_);
}

void Connection::begin()
{
    if (depth_ > 0) {
        ++depth_;
        return;
    }
    if (dialect_ == Dialect::Sqlite) {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!database().transaction()) {
        throw error(database().lastError());
    }
    depth_ = 1;
    rolledBack_ = false;
}

void Connection::commit()
{
    if (depth_ == 0)
        throw DbError("Transaktion wurde zurückgesetzt");
    if (depth_ > 1) {
        --depth_;
        return;
    }
    if (rolledBack_) {
        // An inner step failed: the whole transaction goes back.
        rollback();
        throw DbError("Transaktion wurde zurückgesetzt");
    }
    // A refused commit leaves the transaction open for the caller's rollback.
    if (dialect_ == Dialect::Sqlite)
        exec(QStringLiteral("COMMIT"));
    else if (!database().commit())
        throw error(database().lastError());
    depth_ = 0;
}

void Connection::rollback()
{
    if (depth_ > 1) {
        // An inner step failed: nothing of the whole transaction may be committed.
        --depth_;
        rolledBack_ = true;
        return;
    }
    depth_ = 0;
    rolledBack_ = false;
    const QString failed = QStringLiteral("Transaktion konnte nicht zurückgesetzt werden: ");
    if (dialect_ == Dialect::Sqlite) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError& e) {
            // Some errors end the transaction themselves; only one still open is a failure.
            sqlite3* h = sqliteHandle(database());
            if (!h || sqlite3_get_autocommit(h) == 0)
                throw RollbackFailed((failed + QString::fromUtf8(e.what())).toStdString());
        }
        return;
    }
    if (!database().rollback())
        throw RollbackFailed((failed + errorText(database().lastError())).toStdString());
}

Transaction::~Transaction()
{
    if (done_)
        return;
    try {
        c_.rollback();
    } catch (const DbError&) {
        // Nothing can be raised from here; inTransaction reports it.
    }
}

void Transaction::commit()
{
    c_.commit();
    done_ = true;
}

void Transaction::rollback()
{
    done_ = true;
    c_.rollback();
}

QSet<QString> existingValues(const Connection& c, const QString& table, const QString& column,
                             const QStringList& values, const QString& where, const QVariantList& params)
{
    // Well below the bound values one statement takes on SQL Server.
    constexpr qsizetype kChunk = 500;
    const QSet<QString> wanted(values.cbegin(), values.cend());
    const QString narrowed = where.isEmpty() ? QString() : where + QStringLiteral(" AND ");
    QSet<QString> found;
    for (qsizetype from = 0; from < values.size(); from += kChunk) {
        QVariantList bound = params;
        QStringList marks;
        for (qsizetype i = from; i < std::min(values.size(), from + kChunk); ++i) {
            if (values.at(i).isEmpty())
                continue;
            bound.append(values.at(i));
            marks.append(QStringLiteral("?"));
        }
        if (marks.isEmpty())
            continue;
        c.eachRow(QStringLiteral("SELECT %1 FROM %2 WHERE %3%1 IN (%4)")
                      .arg(column, table, narrowed, marks.join(QStringLiteral(", "))),
                  bound, [&](const QSqlQuery& q) {
                      const QString value = q.value(0).toString();
                      if (wanted.contains(value))
                          found.insert(value);
                  });
    }
    return found;
}

void inTransaction(Connection& c, const std::function<void()>& work)
{
    Transaction tx(c);
    try {
        work();
        tx.commit();
    } catch (...) {
        tx.rollback();
        throw;
    }
}

} // namespace db
