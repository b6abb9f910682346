/*
 * Fetches the program folder's support files from the configured update server when a file is
 * missing or older than its date, shows each transfer in the download view and logs every failure.
 * Berichtsvorlagencheck calls Berichtsvorlagendownload once per file in a fixed order. Each call
 * checks the file's age, builds the address from the server setting, and writes the body through
 * replaceFile, so a broken transfer leaves the existing file untouched.
 */
#include "core/SupportFiles.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "core/MakerAddresses.h"
#include "platform/Files.h"
#include "platform/net/Http.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

bool replaceFile(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file and only commit() puts it in place. A failed open, a
    // short write or a failed commit returns false, and the uncommitted temporary file is
    // discarded. An empty body counts as written in full: 0 == 0.
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
}

SupportFiles::SupportFiles(AppContext& ctx, Log& log, DownloadView& view) : ctx_(ctx), log_(log), view_(view) {}

void SupportFiles::Berichtsvorlagencheck(const QDate& programDate)
{
    // The two TLS libraries of the Windows build have no counterpart: libcurl uses the system's OpenSSL.
    Berichtsvorlagendownload(ctx_.Programmpfad, QStringLiteral("changelog.txt"), programDate);
    Berichtsvorlagendownload(ctx_.Programmpfad, QStringLiteral("zezezudivuvA5.zip"), QDate(2017, 10, 12));
    Berichtsvorlagendownload(ctx_.Programmpfad, QStringLiteral("dododovuzovE3.zip"), QDate(2017, 10, 12));
}

void SupportFiles::Berichtsvorlagendownload(const QString& zielpfad, const QString& eintragname, const QDate& eintragdatum)
{
    const QString target = zielpfad + eintragname;
    const QFileInfo present(target);
    // The modification time, passed through files::twoSecondResolution, is compared with midnight
    // at the start of eintragdatum. A file changed on that day or later is current and is not
    // fetched.
    if (present.exists() && files::twoSecondResolution(present.lastModified()) >= QDateTime(eintragdatum, QTime(0, 0)))
        return;
    const QString server = maker::updateServer(*ctx_.ProgrammIni);
    if (server.isEmpty())
        return;

    http::Request request;
    request.url = server + QStringLiteral("/secure/RavudAzoro/") + eintragname;
    request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("WebCopy")));
    view_.downloadStarted(eintragname, QUrl(request.url).toDisplayString(QUrl::RemoveUserInfo), zielpfad);
    bool ok = false;
    // Only an https address is requested; any other scheme is reported as a failed download
    // without sending anything.
    if (request.url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        try {
            // A TransferError counts as a failure; any other exception propagates to the caller.
            ok = replaceFile(target, http::send(request, http::Options::forProgramFolder(ctx_.Programmpfad)).body);
        } catch (const http::TransferError&) {
            ok = false;
        }
    }
    // Called after every downloadStarted, whatever the outcome, so the view's dialog always gets
    // its end.
    view_.downloadFinished(ok);
    if (!ok)
        log_.writelogentry(QStringLiteral("Download fehlgeschlagen: ") + eintragname);
}
