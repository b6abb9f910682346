/*
 * Builds the address and body of one request to the bridge script and sends it. A shop's settings
 * become a ShopAccess, and queryText encodes them together with the query as v1 to v7.
 * Client::request sends over the step's shared session when a scope holds one, and otherwise as a
 * single request with the client's options.
 */
#include "exchange/bridge/BridgeClient.h"

#include "core/Log.h"
#include "exchange/bridge/BridgeAnswer.h"
#include "platform/db/DataSet.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <stdexcept>

namespace bridge {
namespace {

// The first value names the program to the script.
const QString kV1 = QStringLiteral("VedirAdedar");

QByteArray pair(const char* key, const QString& value)
{
    // Percent-encoding escapes &, = and blanks, so pair("v4", "a&b") gives v4=a%26b, and no value
    // can split the query into extra keys.
    return QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
}

// A multipart form with its one item; the script reads nothing of it.
QByteArray formBody(const QByteArray& boundary)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"vx\"\r\n\r\n0\r\n--" + boundary + "--\r\n";
}

bool hasScheme(const QString& domain)
{
    return domain.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || domain.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

ShopAccess ShopAccess::of(const DataSet& queryShops)
{
    const auto t = [&](const char* f) { return queryShops.text(QString::fromLatin1(f)); };
    // The values follow the member order of ShopAccess, from domain to database name.
    return {t("ShopDomain"),           t("ShopScriptPfad"),         t("MySQLDatenbankHost"),
            t("MySQLDatenbankBenutzer"), t("MySQLDatenbankPasswort"), t("MySQLDatenbankName")};
}

bool isIdentifier(const QString& text)
{
    // The * also accepts an empty text, so an unset setting passes.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]*$"));
    return pattern.match(text).hasMatch();
}

QByteArray queryText(const ShopAccess& a, const Query& q)
{
    QByteArray text = '?' + pair("v1", kV1) + '&' + pair("v2", a.dbHost) + '&' + pair("v3", a.dbUser) + '&'
        + pair("v4", a.dbPassword) + '&' + pair("v5", a.dbName) + '&' + pair("v6", q.v6);
    if (q.v7)
        text += '&' + pair("v7", *q.v7);
    return text;
}

QString requestUrl(const ShopAccess& a, const Query& q)
{
    const QString base = hasScheme(a.domain) ? a.domain : QStringLiteral("http://") + a.domain;
    // The script path is appended as it stands, so it must bring its own leading /.
    return base + a.scriptPath + QString::fromLatin1(queryText(a, q));
}

Client::Client(Log& log, http::Options options) : log_(log), options_(std::move(options)) {}

std::optional<QByteArray> Client::request(const ShopAccess& access, const Query& query, Transport transport)
{
    http::Request r;
    r.url = requestUrl(access, query);
    r.maxAnswerBytes = kMaxAnswerBytes;
    if (transport == Transport::Post) {
        // A fresh boundary is made for each request from a random UUID.
        const QByteArray boundary = "----RavudAzoro" + QUuid::createUuid().toByteArray(QUuid::Id128);
        r.method = http::Method::Post;
        r.contentType = "multipart/form-data; boundary=" + boundary;
        r.body = formBody(boundary);
        r.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("WebPost")));
    }
    try {
        // Only a TransferError becomes nullopt; any other exception reaches the caller.
        return std::move((session_ ? session_->send(r) : http::send(r, options_)).body);
    } catch (const http::TransferError& e) {
        log_.writelogentry(QStringLiteral("WebPost-Error: ") + QString::fromStdString(e.what()));
        return std::nullopt;
    }
}

QByteArray Client::fetch(const ShopAccess& access, const Query& query, const QString& what, Transport transport)
{
    std::optional<QByteArray> answer = request(access, query, transport);
    if (!answer)
        throw std::runtime_error((what + QStringLiteral(": keine Antwort vom Shop")).toStdString());
    return std::move(*answer);
}

} // namespace bridge
