#pragma once

#include "platform/net/HttpSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class Log;
class ShopDefinitions;

namespace shopify {

// The current shop's Admin API: the address from its settings, the API key and password sent
// as HTTP Basic (never in the address, never in a log line), a 429 waited out and sent again.
// Requests go through the session of the running step.
class Api {
public:
    Api(ShopDefinitions& shops, Log& log, std::optional<http::Session>& session);

    // "https://" + ShopScriptPfad + "/admin/api/" + Shop_ApiVersion + path, as it goes out.
    QString address(const QString& path) const;
    // The address as a log line may show it: without user information.
    static QString loggable(const QString& url);
    // The updated_at_min value of a local date-time: four hours earlier, labelled as UTC
    // ("2024-05-10T08:00:00.000Z" for 2024-05-10 12:00).
    static QString timeParameter(const QDateTime& local);
    // The rel="next" address of a Link header; empty when there is none.
    static QString nextLink(const QByteArray& linkHeader);

    // One request; raises http::TransferError or http::HttpError as the session does.
    http::Response send(http::Method method, const QString& url, const QByteArray& body = {},
                        const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QByteArray& contentType = {});

    // Reads a listing from its first address page by page, following the answers' next links
    // until none is left or `page` (given each answer's text) returns false. A link to another
    // address than the listing's own raises (the credentials go nowhere else), as does a
    // failed request.
    void readPages(const QString& firstUrl, const std::function<bool(const QString&)>& page);

private:
    ShopDefinitions& shops_;
    Log& log_;
    std::optional<http::Session>& session_;
};

} // namespace shopify
