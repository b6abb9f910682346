#pragma once

#include "platform/net/Http.h"
#include "platform/net/HttpSession.h"

#include <QByteArray>
#include <QString>
#include <optional>

class DataSet;
class Log;

// The program's side of the bridge script on a shop server: the script gets the shop
// database's login and a query in the keys v1 to v7 and answers the result.
namespace bridge {

// What a shop's settings give the script.
struct ShopAccess {
    QString domain;     // ShopDomain: a host name, or a URL prefix with "http://" or "https://"
    QString scriptPath; // ShopScriptPfad, beginning with "/"
    QString dbHost;
    QString dbUser;
    QString dbPassword;
    QString dbName;

    // The values of the current row of the shop dataset.
    static ShopAccess of(const DataSet& queryShops);
};

// One request: v6 is the resume number or a whole SELECT; v7 a table or "1" for JSON.
struct Query {
    QString v6;
    std::optional<QString> v7;
};

enum class Transport {
    Post, // multipart form with the item "vx" = "0"; the script reads the query
    Get,
};

// Table prefixes and table names that go into a statement or a v7 value.
bool isIdentifier(const QString& text);

// "?v1=...&v2=..." with every value percent-encoded, so the script receives it unchanged.
QByteArray queryText(const ShopAccess& access, const Query& query);

// The address of one request. A domain without a scheme is reached over "http://".
QString requestUrl(const ShopAccess& access, const Query& query);

class Client {
public:
    Client(Log& log, http::Options options);

    // Sends one request and returns the answer body; nullopt when the request failed or the
    // server answered an error status, which is logged as "WebPost-Error: " and the reason
    // (never with the query's values), or when the answer is larger than the program reads.
    std::optional<QByteArray> request(const ShopAccess& access, const Query& query,
                                      Transport transport = Transport::Post);
    // The same, raising "<what>: keine Antwort vom Shop" when there is no answer.
    QByteArray fetch(const ShopAccess& access, const Query& query, const QString& what,
                     Transport transport = Transport::Post);

    // The requests of one import step share one connection while a scope holds the session:
    //     http::SessionScope step(client.session(), client.options());
    std::optional<http::Session>& session() { return session_; }
    const http::Options& options() const { return options_; }

private:
    Log& log_;
    http::Options options_;
    std::optional<http::Session> session_;
};

} // namespace bridge
