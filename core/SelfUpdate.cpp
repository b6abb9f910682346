/*
 * Checks the update server for a newer program version and installs it. check fetches and parses a
 * key=value control file over HTTPS, compares versions, and passes a newer announcement to
 * install. install downloads the file, verifies its SHA-256 digest, and swaps it in for the
 * program file through a ".new" copy and a rename, keeping a ".old" copy. Progress goes to the
 * view and failures to the log.
 */
#include "core/SelfUpdate.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "core/MakerAddresses.h"
#include "core/SupportFiles.h"
#include "platform/net/Http.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVersionNumber>
#include <cstdio>

namespace {

bool isHttps(const QString& url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

std::optional<UpdateAnnouncement> parseControlFile(const QByteArray& text)
{
    UpdateAnnouncement a;
    // Example: the lines "Version = 1.3.0", "url=" followed by an https address, and "SHA256="
    // followed by 64 hex digits fill all three fields. A line without '=' or starting with '=' is
    // skipped, and a repeated key keeps its last value.
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "version")
            a.version = QString::fromUtf8(value);
        else if (key == "url")
            a.url = QString::fromUtf8(value);
        else if (key == "sha256")
            a.sha256 = QByteArray::fromHex(value);
    }
    // A digest other than 64 hex digits does not decode to 32 bytes and is rejected here, as are
    // an unparsable version and a non-https url.
    if (QVersionNumber::fromString(a.version).isNull() || !isHttps(a.url) || a.sha256.size() != 32)
        return std::nullopt;
    return a;
}

SelfUpdate::SelfUpdate(AppContext& ctx, Log& log, UpdateView& view, QString programFile, QString currentVersion)
    : ctx_(ctx), log_(log), view_(view), programFile_(std::move(programFile)), currentVersion_(std::move(currentVersion))
{
}

void SelfUpdate::removeOldProgram() const
{
    QFile::remove(programFile_ + QStringLiteral(".old"));
}

bool SelfUpdate::check()
{
    const QString server = maker::updateServer(*ctx_.ProgrammIni);
    // No request is made without a server address, or without the address found by the connection
    // check, which stands for being online.
    if (server.isEmpty() || ctx_.IPAdresse.isEmpty())
        return false;
    log_.writelogentry(QStringLiteral("Prüfe auf Programmupdate"));
    view_.updateStatus(QStringLiteral("Versionsprüfung starten"));
    const http::Options options = http::Options::forProgramFolder(ctx_.Programmpfad);
    std::optional<UpdateAnnouncement> a;
    // A server without https is never asked, so the outcome is reported as "no new version".
    if (isHttps(server)) {
        http::Request control;
        control.url = server + QStringLiteral("/secure/RavudAzoro.INF");
        control.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("TWebUpdate")));
        try {
            a = parseControlFile(http::send(control, options).body);
        } catch (const http::TransferError&) {
            a.reset();
        }
    }
    // Example: an announced 1.10.0 against a current 1.9.2 installs, because versions compare
    // segment by segment and not as text. An equal or lower version stops here.
    if (!a || QVersionNumber::fromString(a->version) <= QVersionNumber::fromString(currentVersion_)) {
        view_.updateStatus(QStringLiteral("Keine neue Version vorhanden."));
        return false;
    }
    log_.writelogentry(QStringLiteral("newversioninfo:") + a->version);
    log_.writelogentry(QStringLiteral("curversioninfo:") + currentVersion_);
    view_.updateStatus(QStringLiteral("Neue Version gefunden"));
    if (!install(*a))
        return false;
    view_.updateStatus(QStringLiteral("Update komplett ..."));
    view_.restartRequired();
    return true;
}

bool SelfUpdate::install(const UpdateAnnouncement& a)
{
    view_.updateStatus(QStringLiteral("Lade neue Programmversion herunter"));
    // The address for the log has its user info removed, so credentials in the url do not reach
    // the log file.
    const QString address = QUrl(a.url).toDisplayString(QUrl::RemoveUserInfo);
    http::Request request;
    request.url = a.url;
    request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("TWebUpdate")));
    QByteArray program;
    try {
        program = http::send(request, http::Options::forProgramFolder(ctx_.Programmpfad)).body;
    } catch (const http::TransferError& e) {
        log_.writelogentry(QStringLiteral("Programmupdate fehlgeschlagen: ") + address + QStringLiteral(" - ")
                           + QString::fromUtf8(e.what()));
        return false;
    }
    // The digest is compared as raw bytes against the 32 bytes decoded from hex.
    if (QCryptographicHash::hash(program, QCryptographicHash::Sha256) != a.sha256) {
        log_.writelogentry(QStringLiteral("Programmupdate verworfen: Prüfsumme stimmt nicht (") + address
                           + QLatin1Char(')'));
        return false;
    }
    // The new file is complete and executable before it takes the program's name.
    const QString fresh = programFile_ + QStringLiteral(".new");
    const QString old = programFile_ + QStringLiteral(".old");
    // A leftover ".old" is removed first, because QFile::copy does not overwrite an existing file.
    QFile::remove(old);
    // The chain stops at the first failure. It writes ".new", gives it the program's permissions
    // plus owner-execute, copies the current program to ".old", then renames ".new" over the
    // program name. The rename replaces the file in one step, so that name never points at a
    // partly written file.
    const bool placed = replaceFile(fresh, program)
        && QFile::setPermissions(fresh, QFileInfo(programFile_).permissions() | QFile::ExeOwner)
        && QFile::copy(programFile_, old) && std::rename(QFile::encodeName(fresh).constData(),
                                                        QFile::encodeName(programFile_).constData()) == 0;
    if (!placed) {
        // Only ".new" is removed; a ".old" already copied stays until removeOldProgram runs at the
        // next start.
        QFile::remove(fresh);
        log_.writelogentry(QStringLiteral("Programmupdate fehlgeschlagen: Programmdatei konnte nicht ersetzt werden"));
        return false;
    }
    return true;
}
