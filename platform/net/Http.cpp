/*
 * Implements the value types of Http.h and the one-shot send, which builds a throwaway Session per
 * call, so its connection closes when that Session is destroyed.
 */
#include "platform/net/Http.h"

#include "platform/net/HttpSession.h"

namespace http {
namespace {

// Takes everything from the third space-separated field on; 'HTTP/2 404' gives an empty text.
QString reasonOf(const QString& statusLine)
{
    // "HTTP/1.1 404 Not Found": the text after the code.
    return statusLine.section(QLatin1Char(' '), 2);
}

} // namespace

Options Options::forProgramFolder(const QString& programFolder)
{
    Options o;
    // Appended directly, so programFolder must end in a separator: 'C:/app/' gives
    // 'C:/app/ca.pem'.
    o.extraCaFile = programFolder + QStringLiteral("ca.pem");
    return o;
}

TransferError::TransferError(const QString& message, bool timedOut)
    : std::runtime_error(message.toStdString()), timedOut_(timedOut)
{
}

HttpError::HttpError(int code, const QString& statusLine, const QByteArray& body, int retryAfterSeconds)
    : TransferError(statusLine, false), code_(code), statusText_(reasonOf(statusLine)), body_(body),
      retryAfter_(retryAfterSeconds)
{
}

QByteArray Response::header(const QByteArray& name) const
{
    for (const auto& [n, value] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Response send(const Request& request, const Options& options)
{
    return Session(options).send(request);
}

} // namespace http
