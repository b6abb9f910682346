/*
 * Finds the caller's public address by fetching an IP-echo page and cutting the text between its
 * markers. The address is stored in the context, and whether one was found decides the result.
 */
#include "core/InternetCheck.h"

#include "core/AppContext.h"
#include "core/MakerAddresses.h"
#include "platform/net/Http.h"

QString ipFromEchoPage(const QString& page)
{
    const qsizetype ip = page.indexOf(QStringLiteral("IP"));
    if (ip < 0)
        return {};
    const qsizetype adr = page.indexOf(QStringLiteral("ADR"), ip + 2);
    if (adr < 0)
        return {};
    const qsizetype start = adr + 3;
    // Example: "<b>IP ADRabc</b>" gives "abc". The search starts after "ADR", so any "</" before
    // it is ignored.
    const qsizetype end = page.indexOf(QStringLiteral("</"), start);
    if (end < 0)
        return {};
    return page.mid(start, end - start);
}

bool checkinternetconnection(AppContext& ctx)
{
    // Cleared first, so a missing page address or a failed request leaves no stale address from an
    // earlier check.
    ctx.IPAdresse.clear();
    const QString url = maker::ipEchoUrl(*ctx.ProgrammIni);
    if (url.isEmpty())
        return false;
    // A short wait: the start-up step blocks on it.
    http::Options options = http::Options::forProgramFolder(ctx.Programmpfad);
    options.connectTimeoutSeconds = 5;
    options.stallTimeoutSeconds = 10;
    options.totalTimeoutSeconds = 10;
    http::Request request;
    request.url = url;
    request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("WebData")));
    try {
        ctx.IPAdresse = ipFromEchoPage(QString::fromUtf8(http::send(request, options).body));
    } catch (const std::exception&) {
        ctx.IPAdresse.clear();
    }
    return !ctx.IPAdresse.isEmpty();
}
