/*
 * Shared helpers for the web-API imports: checking ids before they go into file names, storing
 * copies of shop answers, reading values from JSON answers, parsing amounts and order times, and
 * handling failed requests and failed orders. AnswerCopies builds its folder path once from the
 * program folder and an AnswerFolder, and every write ends in store, which prepares the folder on
 * first use and writes owner-only files. readText and readAmount build on readPlain, which raises
 * on a missing key. Failures are std::runtime_error subclasses with German messages, and
 * importOrder turns them into one log line per order.
 */
#include "exchange/WebApi.h"

#include "core/GF.h"
#include "core/Log.h"
#include "platform/db/Database.h"
#include "platform/net/Http.h"
#include "platform/text/Cp1252.h"
#include "platform/Files.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/Json.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>

namespace webapi {

// Only the first 40 characters of the id go into the message, so a long answer text cannot flood
// the log.
UnsafeId::UnsafeId(const QString& id)
    : std::runtime_error((QStringLiteral("Ungültige ID: ") + id.left(40)).toStdString())
{
}

bool isDigitsId(const QString& id)
{
    // An empty id is refused.
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        // Only ASCII 0–9 pass, so "12a", "-5" or "1.0" are refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Returns the same reference it was given, so it can sit inside an expression, as in writeForId's
// path.
const QString& checkedId(const QString& id)
{
    if (!isDigitsId(id))
        throw UnsafeId(id);
    return id;
}

// The program folder is concatenated as given, so it must end in a separator; the AnswerFolder
// name brings its own trailing "/".
AnswerCopies::AnswerCopies(const QString& programFolder, AnswerFolder kind)
    : folder_(programFolder + QString::fromLatin1(kind.name)), encoding_(kind.encoding)
{
}

void AnswerCopies::writeList(const QString& fileName, const QString& text) const
{
    write(folder_ + fileName, text);
}

void AnswerCopies::writeBytes(const QString& fileName, const QByteArray& bytes) const
{
    store(folder_ + fileName, bytes);
}

void AnswerCopies::removeList(const QString& fileName) const
{
    QFile::remove(folder_ + fileName);
}

QString AnswerCopies::writeForId(const QString& prefix, const QString& id, const QString& suffix,
                                 const QString& text) const
{
    const QString path = folder_ + prefix + checkedId(id) + suffix;
    write(path, text);
    return path;
}

void AnswerCopies::write(const QString& path, const QString& text) const
{
    // CR LF is appended first. Ansi folders then encode with cp1252; the others get UTF-8 preceded
    // by a byte-order mark.
    const QString content = text + QStringLiteral("\r\n");
    store(path, encoding_ == Encoding::Ansi ? cp1252::encode(content) : QByteArray("\xEF\xBB\xBF") + content.toUtf8());
}

void AnswerCopies::store(const QString& path, const QByteArray& bytes) const
{
    // Customer data: the folder and its files are the user's alone, as the settings and the log.
    // The folder is made ready once per copier, and again when a file cannot be opened in it.
    const auto readyFolder = [this] {
        files::ensureFolder(folder_);
        files::makePrivate(folder_);
        folderReady_ = true;
    };
    if (!folderReady_)
        readyFolder();
    // Copies for reading, not records: they are written without waiting for the disk.
    QFile file(path);
    const auto open = [&] {
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    // If the open fails, the folder is created and restricted again and the open is retried once.
    // This covers a folder removed after the first write.
    bool opened = open();
    if (!opened) {
        readyFolder();
        opened = open();
    }
    // Permissions are set again after opening, because the permissions passed to open apply only
    // when the file is newly created. A short write also raises, so a partial copy does not pass
    // unnoticed.
    if (!opened || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size())
        throw std::runtime_error((QStringLiteral("Datei kann nicht geschrieben werden: ") + path).toStdString());
}

MissingKey::MissingKey(const QString& key)
    : std::runtime_error((QStringLiteral("Wert nicht gefunden: ") + key).toStdString())
{
}

QString readPlain(const json::Value& object, const QString& key)
{
    // The type is checked before the key, so an array or a scalar gives TypeError, not MissingKey.
    if (!object.isObject())
        throw json::TypeError();
    const json::Value* v = object.find(key);
    if (!v)
        throw MissingKey(key);
    return v->text();
}

QString readText(const json::Value& object, const QString& key)
{
    const json::Value* v = object.find(key);
    // Only a key that is present with a null value gives an empty text. A missing key still goes
    // through readPlain and raises MissingKey.
    return v && v->isNull() ? QString() : readPlain(object, key);
}

QString readLenient(const json::Value& object, const QString& key)
{
    return TGF::GetValueFromJson(object, key);
}

double readAmount(const json::Value& object, const QString& key)
{
    return amount(readPlain(object, key));
}

double amount(QString text)
{
    // A text that is not a number gives 0.0, which cannot be told apart from a real zero;
    // amountOrNone keeps that difference.
    return amountOrNone(std::move(text)).value_or(0.0);
}

std::optional<double> amountOrNone(QString text)
{
    // Every "." becomes "," before German parsing, so "12.50" reads as 12.5.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return german::strToFloat(text);
}

bool waitForRetry(const http::HttpError& e, int attempt, Log& log)
{
    // Only status 429 is retried, and only while attempt is below kRateLimitRetries. With 3,
    // attempts 0, 1 and 2 wait, and attempt 3 returns false.
    if (e.code() != 429 || attempt >= kRateLimitRetries)
        return false;
    // A negative Retry-After, meaning none was given, becomes 1 s. Other values are clamped to
    // 0..30, so 120 waits 30 s and 0 returns almost at once.
    const int wait = std::clamp(e.retryAfterSeconds() < 0 ? 1 : e.retryAfterSeconds(), 0, kMaxRetryAfterSeconds);
    log.writelogentry(QStringLiteral("Shop meldet zu viele Anfragen, neuer Versuch in %1 s").arg(wait));
    // The local event loop keeps handling the window's events during the wait, including user
    // actions.
    QEventLoop loop;
    QTimer::singleShot(wait * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

void logFailure(Log& log, const std::exception& e)
{
    log.writelogentry(QString::fromUtf8(e.what()));
    // Only HttpError carries a body and a status; any other exception logs its message alone.
    if (const auto* h = dynamic_cast<const http::HttpError*>(&e)) {
        log.writelogentry(QString::fromUtf8(h->body()));
        log.writelogentry(QStringLiteral("ResponseCode: ") + QString::number(h->code()));
    }
}

namespace {

int wholeNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // An empty or non-numeric part raises instead of quietly becoming 0.
    if (!ok)
        throw std::runtime_error(("Ungültige Zahl: " + text).toStdString());
    return n;
}

} // namespace

QDateTime orderDate(const QString& orderTime)
{
    // Year, month and day are read from positions 0–3, 5–6 and 8–9, and the separators are not
    // checked. "2026-12-10T10:00:17" gives 10 December 2026 at 00:00, and a month of 13 fails
    // isValid and raises.
    const QDate d(wholeNumber(orderTime.mid(0, 4)), wholeNumber(orderTime.mid(5, 2)), wholeNumber(orderTime.mid(8, 2)));
    if (!d.isValid())
        throw std::runtime_error(("Ungültiges Datum: " + orderTime).toStdString());
    return QDateTime(d, QTime(0, 0));
}

QTime orderTimeOfDay(const QString& orderTime)
{
    // Characters 11–18 must match HH:mm:ss. Any offset after them is ignored, so "…10:00:17+0100"
    // gives 10:00:17 with no zone shift.
    const QTime t = QTime::fromString(orderTime.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        throw std::runtime_error(("Ungültige Uhrzeit: " + orderTime).toStdString());
    return t;
}

bool importOrder(Log& log, const QString& orderId, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const db::RollbackFailed&) {
        throw;
    } catch (const std::exception& e) {
        log.writelogentry(QStringLiteral("Order ") + orderId + QStringLiteral(" nicht importiert: ")
                          + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace webapi
