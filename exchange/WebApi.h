#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class Log;
namespace http {
class HttpError;
}
namespace json {
class Value;
}

// What every web-API import shares: the copies of the answers below the program folder
// and the three readings of a value out of an answer.
namespace webapi {

enum class Encoding { Ansi, Utf8Bom };

// The answer folder of one shop system below the program folder.
struct AnswerFolder {
    const char* name; // with trailing "/"
    Encoding encoding;
};

inline constexpr AnswerFolder kShopware5{"shopware/", Encoding::Ansi};
inline constexpr AnswerFolder kShopware6{"shopware6/", Encoding::Utf8Bom};
inline constexpr AnswerFolder kShopify{"shopify/", Encoding::Utf8Bom};
inline constexpr AnswerFolder kMagento{"magento/", Encoding::Ansi};
inline constexpr AnswerFolder kOxid{"OXID/", Encoding::Ansi};
inline constexpr AnswerFolder kWooCommerce{"woocommerce/", Encoding::Ansi};

// An id from a shop's answer that is to go into an address or a file name: digits only.
class UnsafeId : public std::runtime_error {
public:
    explicit UnsafeId(const QString& id);
};

bool isDigitsId(const QString& id);
// The id itself, or UnsafeId.
const QString& checkedId(const QString& id);

// Writes answers as files of the shop system's folder (created when missing): the text and
// a line break, in the folder's encoding. A file that cannot be written raises.
class AnswerCopies {
public:
    AnswerCopies(const QString& programFolder, AnswerFolder kind);

    QString folder() const { return folder_; }
    // A list answer under its fixed name, replacing the last one.
    void writeList(const QString& fileName, const QString& text) const;
    // A list answer as it came, byte for byte, under its fixed name.
    void writeBytes(const QString& fileName, const QByteArray& bytes) const;
    // Removes a list answer at the start of an import.
    void removeList(const QString& fileName) const;
    // An answer about one object: prefix + checked id + suffix ("order" + "1002" + ".json").
    QString writeForId(const QString& prefix, const QString& id, const QString& suffix, const QString& text) const;

private:
    void write(const QString& path, const QString& text) const;
    void store(const QString& path, const QByteArray& bytes) const;

    QString folder_;
    Encoding encoding_;
    mutable bool folderReady_ = false;
};

// A key that a plain reading needs is missing.
class MissingKey : public std::runtime_error {
public:
    explicit MissingKey(const QString& key);
};

// The value's own text ("null" for null, empty for an object or array); a missing key raises
// MissingKey, a value that is no object json::TypeError.
QString readPlain(const json::Value& object, const QString& key);
// A plain reading whose JSON null gives an empty text, never "null" in a row.
QString readText(const json::Value& object, const QString& key);
// The helper module's reading: a missing key, a null and the text "null" give an empty text.
QString readLenient(const json::Value& object, const QString& key);
// Read plainly, every "." turned into ",", converted with the decimal comma; 0 when that fails.
double readAmount(const json::Value& object, const QString& key);
// The same reading of a number text.
double amount(QString text);
// The same reading, none when the text is no number.
std::optional<double> amountOrNone(QString text);

// Longest wait that a Retry-After may ask for, and the retries of one request.
inline constexpr int kMaxRetryAfterSeconds = 30;
inline constexpr int kRateLimitRetries = 3;

// After a failed request: when the shop answered 429 and retries are left (attempt counts from
// 0), logs and waits as its Retry-After asks (bounded; 1 s when it names none) without
// blocking the window thread, and returns true: send again. False for anything else.
bool waitForRetry(const http::HttpError& e, int attempt, Log& log);

// A failed request in the log: its message; for an answer with an error status also the
// answer's body and "ResponseCode: " + the status.
void logFailure(Log& log, const std::exception& e);

// An order time such as "2026-12-10T10:00:17+0100" or "2026-12-10 10:00:17", read from its
// fixed positions: the date at midnight, and the time of day. A part that is no number or an
// impossible date or time raises.
QDateTime orderDate(const QString& orderTime);
QTime orderTimeOfDay(const QString& orderTime);

// Runs the import of one order. An error is logged as "Order <id> nicht importiert: <Grund>"
// and gives false, so the caller goes on with the next order and holds its resume number
// before this one; a rollback that failed goes up, since the database state is unknown.
bool importOrder(Log& log, const QString& orderId, const std::function<void()>& work);

} // namespace webapi
