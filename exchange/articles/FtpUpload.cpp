/*
 * Uploads one local file to the FTP, FTPS or SFTP server of the current shop, taking host, port,
 * credentials, security mode and remote folder from the shop row of ShopDefinitions. ftphochladen
 * validates the file and the shop fields, builds the settings, reuses the open session when its
 * settings match, connects if needed and stores the file. lastFailure_ holds the text of the
 * latest failure and is cleared on success. The session stays open between uploads only while
 * keepConnection_ is set; endStep clears that flag and drops the session.
 */
#include "exchange/articles/FtpUpload.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "platform/net/Ftp.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace articles {
namespace {

QString f(const char* name)
{
    return QString::fromLatin1(name);
}

// An upload may take long, but not for ever.
constexpr int kUploadLimitSeconds = 3600;

// Compares every field that decides the connection; knownHostsFile is not compared, so a change to
// it alone never forces a new session.
bool sameTarget(const ftp::Settings& a, const ftp::Settings& b)
{
    return a.host == b.host && a.port == b.port && a.user == b.user && a.password == b.password
        && a.security == b.security && a.passive == b.passive && a.binary == b.binary;
}

} // namespace

FtpUpload::FtpUpload(AppContext& ctx, Log& log, ShopDefinitions& shops) : ctx_(ctx), log_(log), shops_(shops)
{
}

FtpUpload::~FtpUpload() = default;

// The checks run in order and only the first failing one is logged and kept in lastFailure_.
bool FtpUpload::checksPass(const QString& ftpdateiname)
{
    const DataSet& shop = shops_.queryShops;
    const struct {
        bool failed;
        const char* line;
    } checks[] = {
        {ftpdateiname.isEmpty(), "Keine Datei angegeben"},
        {!QFileInfo::exists(ftpdateiname), "Datei existiert nicht"},
        {shop.text(f("FTP_SERVER")).isEmpty(), "FTP-Server ist nicht angegeben"},
        {shop.text(f("FTP_Benutzer")).isEmpty(), "FTP-Benutzer ist nicht angegeben"},
        {shop.text(f("FTP_Passwort")).isEmpty(), "FTP-Passwort ist nicht angegeben"},
        {shop.value(f("FTP_Port")).isNull(), "FTP-Port ist nicht angegeben"},
    };
    for (const auto& c : checks) {
        if (c.failed) {
            lastFailure_ = QString::fromUtf8(c.line);
            log_.writelogentry(lastFailure_);
            return false;
        }
    }
    return true;
}

ftp::Settings FtpUpload::settingsOfShop() const
{
    const DataSet& shop = shops_.queryShops;
    ftp::Settings s;
    s.host = shop.text(f("FTP_SERVER")).trimmed();
    s.port = shop.value(f("FTP_Port")).toInt();
    s.user = shop.text(f("FTP_Benutzer"));
    s.password = shop.text(f("FTP_Passwort"));
    const int ssl = shop.value(f("FTP_SSL")).toInt();
    // FTP_SSL 1 selects explicit TLS, 2 selects SFTP, and any other value, including a null that
    // toInt turns into 0, gives plain FTP.
    s.security = ssl == 1 ? ftp::Security::ExplicitTls : ssl == 2 ? ftp::Security::Sftp : ftp::Security::Plain;
    s.passive = shop.value(f("FTP_Passiv")).toInt() == 1;
    s.binary = shop.value(f("FTP_Binary")).toInt() == 1;
    s.knownHostsFile = ctx_.Programmpfad + QStringLiteral("known_hosts");
    return s;
}

void FtpUpload::disconnect()
{
    if (!session_)
        return;
    // The state is read before the reset because the session no longer exists afterwards; only a
    // live connection is logged as closed.
    const bool wasConnected = session_->isConnected();
    session_.reset();
    if (wasConnected)
        log_.writelogentry(QStringLiteral("FTP-Server-Verbindung getrennt"));
}

void FtpUpload::endStep()
{
    keepConnection_ = false;
    disconnect();
}

bool FtpUpload::ftphochladen(const QString& ftpdateiname)
{
    if (uploading_) {
        lastFailure_ = QStringLiteral("Es läuft bereits eine FTP-Übertragung");
        log_.writelogentry(lastFailure_);
        return false;
    }
    uploading_ = true;
    // The guard clears uploading_ on every way out, including failed checks and exceptions other
    // than FtpError.
    const auto uploaded = qScopeGuard([this] { uploading_ = false; });
    if (!checksPass(ftpdateiname))
        return false;
    const ftp::Settings settings = settingsOfShop();
    // A connection of another shop or of other settings is not used again.
    if (session_ && !sameTarget(session_->settings(), settings))
        disconnect();
    if (!session_) {
        http::Options options = http::Options::forProgramFolder(ctx_.Programmpfad);
        options.totalTimeoutSeconds = kUploadLimitSeconds;
        session_ = std::make_unique<ftp::Session>(settings, options);
    }

    int errors = 0;
    // Logs the step and the error text, keeps both lines together as lastFailure_, and counts the
    // failure so that later steps are skipped.
    const auto failed = [this, &errors](const QString& line, const ftp::FtpError& e) {
        const QString cause = QStringLiteral("FTP-Fehler: ") + QString::fromUtf8(e.what());
        log_.writelogentry(line);
        log_.writelogentry(cause);
        lastFailure_ = line + QLatin1Char('\n') + cause;
        ++errors;
    };
    if (!session_->isConnected()) {
        try {
            session_->connect();
            log_.writelogentry(QStringLiteral("FTP-Server verbunden"));
        } catch (const ftp::FtpError& e) {
            failed(QStringLiteral("FTP-Server konnte nicht verbunden werden"), e);
        }
    }
    if (errors == 0) {
        log_.writelogentry(QStringLiteral("FTP Starte Dateiübertragung"));
        try {
            session_->store(ftpdateiname, ftp::remoteNameFor(shops_.queryShops.text(f("FTP_Pfad")), ftpdateiname));
            log_.writelogentry(QStringLiteral("FTP Datei übertragen"));
        } catch (const ftp::FtpError& e) {
            failed(QStringLiteral("FTP-Dateiübertragung fehlgeschlagen"), e);
        }
        // After any failure the session is dropped even when keepConnection_ is set, so the next
        // upload starts with a fresh connection.
        if (!keepConnection_ || errors > 0) {
            session_.reset();
            log_.writelogentry(QStringLiteral("FTP-Server-Verbindung getrennt"));
        }
    } else {
        // A failed connect leaves no session behind; nothing is logged as disconnected because no
        // connection was made.
        session_.reset();
    }
    if (errors > 0)
        return false;
    lastFailure_.clear();
    log_.writelogentry(QStringLiteral("FTP-Übertragung erfolgreich"));
    return true;
}

} // namespace articles
