#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <stdexcept>

// One HTTP(S) client for every web API. send() makes one request on a connection of its own;
// the requests of one shop's step go through an http::Session (HttpSession.h), which keeps the
// connection and the answered challenge. The calls block, but keep the windows responsive
// while they wait.
namespace http {

enum class Method { Get, Post, Put, Delete };

// How a request authenticates with the user and password it carries.
enum class Auth {
    OnChallenge, // nothing sent first; Basic or Digest answered on the server's 401
    BasicFirst,  // Basic sent with the first request
};

struct Request {
    Method method = Method::Get;
    // User information in the address is taken out and used as user and password.
    QString url;
    QByteArray body;
    QByteArray contentType; // empty: the request carries no Content-Type header
    QList<QPair<QByteArray, QByteArray>> headers;
    QString user;
    QString password;
    Auth auth = Auth::OnChallenge;
    bool followRedirects = false;
    // An answer body larger than this is broken off and raised as a TransferError; 0: any size.
    qint64 maxAnswerBytes = 0;
};

struct Response {
    int status = 0;
    QByteArray body;
    // The header lines of the answer, names as sent.
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of the first header of that name (any letter case); empty when there is none.
    QByteArray header(const QByteArray& name) const;
};

struct Options {
    int connectTimeoutSeconds = 30;
    // A transfer that moves no byte for this long is a fault.
    int stallTimeoutSeconds = 60;
    // The limit on a whole request, so that a peer that trickles cannot hold a run; 0: none.
    int totalTimeoutSeconds = 300;
    // Trusted in addition to the system CAs when the file exists.
    QString extraCaFile;

    // The defaults with the CA file "ca.pem" of the program folder.
    static Options forProgramFolder(const QString& programFolder);
};

// A request that did not get an answer (connection, TLS, time-out). The text never holds
// user information or a password.
class TransferError : public std::runtime_error {
public:
    TransferError(const QString& message, bool timedOut);
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

// An answer with a status other than 2xx; the message is its status line
// ("HTTP/1.1 404 Not Found"), the status text its reason phrase ("Not Found").
class HttpError : public TransferError {
public:
    HttpError(int code, const QString& statusLine, const QByteArray& body, int retryAfterSeconds = -1);
    int code() const { return code_; }
    // The seconds the answer's Retry-After asks to wait (a 429, a 503); -1 when it names none.
    int retryAfterSeconds() const { return retryAfter_; }
    const QString& statusText() const { return statusText_; }
    const QByteArray& body() const { return body_; }

private:
    int code_;
    QString statusText_;
    QByteArray body_;
    int retryAfter_;
};

// Sends the request on a connection of its own; raises TransferError or HttpError when it
// fails.
Response send(const Request& request, const Options& options);

} // namespace http
