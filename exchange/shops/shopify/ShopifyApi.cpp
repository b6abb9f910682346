/*
 * Wraps calls to the shop's admin API: address builds URLs from the shop settings, send performs
 * one request with basic credentials and retries, and readPages follows the Link headers of a list
 * answer page by page. The session is reached through a reference to an optional owned elsewhere,
 * so it must hold a session before send is called.
 */
#include "exchange/shops/shopify/ShopifyApi.h"

#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/WebApi.h"

#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>

namespace shopify {

Api::Api(ShopDefinitions& shops, Log& log, std::optional<http::Session>& session)
    : shops_(shops), log_(log), session_(session)
{
}

QString Api::address(const QString& path) const
{
    const DataSet& shop = shops_.queryShops;
    return QStringLiteral("https://") + shop.text(QStringLiteral("ShopScriptPfad")) + QStringLiteral("/admin/api/")
        + shop.text(QStringLiteral("Shop_ApiVersion")) + path;
}

QString Api::loggable(const QString& url)
{
    return QUrl(url).toDisplayString(QUrl::RemoveUserInfo);
}

QString Api::timeParameter(const QDateTime& local)
{
    // Shifts the time four hours back and writes it with milliseconds and a literal Z suffix.
    return local.addSecs(-4 * 3600).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString Api::nextLink(const QByteArray& linkHeader)
{
    // Takes the URL in angle brackets before rel=next, quoted or not; without such a part the
    // result is empty, which ends readPages.
    static const QRegularExpression next(QStringLiteral("<([^>]*)>\\s*;\\s*rel=\"?next\"?"));
    const QRegularExpressionMatch m = next.match(QString::fromUtf8(linkHeader));
    return m.hasMatch() ? m.captured(1) : QString();
}

http::Response Api::send(http::Method method, const QString& url, const QByteArray& body,
                         const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& contentType)
{
    const DataSet& shop = shops_.queryShops;
    http::Request r;
    r.method = method;
    r.url = url;
    r.body = body;
    r.headers = headers;
    r.contentType = contentType;
    r.user = shop.text(QStringLiteral("ApiUserName"));
    r.password = shop.text(QStringLiteral("ApiPassword"));
    r.auth = http::Auth::BasicFirst;
    // attempt counts the failed tries; when webapi::waitForRetry gives no further try, the
    // HttpError is raised again.
    for (int attempt = 0;; ++attempt) {
        try {
            return session_->send(r);
        } catch (const http::HttpError& e) {
            if (!webapi::waitForRetry(e, attempt, log_))
                throw;
        }
    }
}

void Api::readPages(const QString& firstUrl, const std::function<bool(const QString&)>& page)
{
    const QUrl first(firstUrl);
    QString url = firstUrl;
    while (!url.isEmpty()) {
        const http::Response answer = send(http::Method::Get, url);
        // The callback returns false to stop early.
        if (!page(QString::fromUtf8(answer.body)))
            return;
        url = nextLink(answer.header("Link"));
        const QUrl next(url);
        // A next page must keep scheme, host, port (443 when none is given) and path; only the
        // query may change, otherwise the walk raises with the address shown without user info.
        if (!url.isEmpty()
            && (next.scheme() != first.scheme() || next.host() != first.host() || next.port(443) != first.port(443)
                || next.path() != first.path()))
            throw std::runtime_error(
                (QStringLiteral("Folgeseite an fremder Adresse: ") + loggable(url)).toStdString());
    }
}

} // namespace shopify
