/*
 * Uploads files over FTP, explicit-TLS FTP or SFTP with one libcurl easy handle and a multi handle
 * whose connection cache keeps the logged-in connection between calls. Every operation goes
 * through prepare, which resets the handle and sets the options for one URL, then run, which
 * blocks on the transfer and on failure disconnects and throws FtpError. connect checks the
 * settings and libcurl's abilities and then logs in with a body-less transfer; store connects
 * first when needed and then uploads through readUpload. disconnect swaps in a fresh multi handle
 * so the old cache's connection ends.
 */
#include "platform/net/Ftp.h"

#include "platform/net/CurlTransfer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace ftp {
namespace {

// Bytes handed to libcurl per read of an upload.
constexpr long kUploadBuffer = 512 * 1024;

// libcurl before 8.1 sends the data of an active FTPS transfer without TLS.
bool activeTlsIsProtected()
{
    return curl_version_info(CURLVERSION_NOW)->version_num >= 0x080100;
}

bool hasSftp()
{
    // protocols is a null-terminated list of lower-case names; whether SFTP is in it depends on
    // how libcurl was built.
    for (const char* const* p = curl_version_info(CURLVERSION_NOW)->protocols; p && *p; ++p) {
        if (qstrcmp(*p, "sftp") == 0)
            return true;
    }
    return false;
}

// Letters, digits, '.', '-', '_' and ':' (for IPv6 literals) only, so a host such as 'user@srv' or
// 'srv/x' cannot change the URL built in urlFor.
bool validHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')
              || c == QLatin1Char(':')))
            return false;
    }
    return true;
}

// Each segment percent-encoded, the "/" between them kept.
QByteArray encodePath(const QString& path)
{
    // toPercentEncoding would encode '/' as well, hence the split: 'in dir/a b.csv' gives
    // 'in%20dir/a%20b.csv'.
    QByteArray out;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += QUrl::toPercentEncoding(parts[i]);
    }
    return out;
}

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    // Returning 0 at the end of the file finishes the upload; a read error aborts the transfer.
    const qint64 n = static_cast<QFile*>(user)->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

size_t ignoreBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// A length of 0 means the key is a NUL-terminated base64 text; the raw key is hashed and shown in
// OpenSSH's 'SHA256:' form without padding.
QString fingerprint(const curl_khkey* key)
{
    QByteArray blob = key->len > 0 ? QByteArray(key->key, static_cast<qsizetype>(key->len))
                                   : QByteArray::fromBase64(QByteArray(key->key));
    const QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

// Anything but a match, a missing entry included, is rejected; the server key's fingerprint goes
// to refusedHostKey_ through SSH_KEYDATA for run's message.
int onHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* user)
{
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    *static_cast<QString*>(user) = fingerprint(found);
    return CURLKHSTAT_REJECT;
}

} // namespace

// Made on the first prepare; textType and errorText are handed to the easy handle and must live as
// long as it does.
struct Session::Handles {
    std::unique_ptr<CURL, curlx::EasyDeleter> easy{curl_easy_init()};
    std::unique_ptr<curl_slist, curlx::SlistDeleter> textType{curl_slist_append(nullptr, "TYPE A")};
    std::unique_ptr<CURLM, curlx::MultiDeleter> multi{curl_multi_init()};
    char errorText[CURL_ERROR_SIZE] = {};
    QString caFile;
};

FtpError::FtpError(const QString& message, bool timedOut, int reply)
    : http::TransferError(message, timedOut), reply_(reply)
{
}

QString remoteNameFor(const QString& prefix, const QString& localFile)
{
    return prefix + QFileInfo(localFile).fileName();
}

// ExplicitTls with 990 gives 21; Plain with 990 stays 990, SFTP with 22 stays 22.
int effectivePort(const Settings& s)
{
    return s.security == Security::ExplicitTls && s.port == 990 ? 21 : s.port;
}

Session::Session(Settings settings, http::Options options)
    : settings_(std::move(settings)), options_(std::move(options))
{
    curlx::ensureGlobal();
}

Session::~Session()
{
    disconnect();
}

QByteArray Session::urlFor(const QString& remotePath) const
{
    const bool sftp = settings_.security == Security::Sftp;
    QByteArray host = settings_.host.toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    QByteArray url = (sftp ? "sftp://" : "ftp://") + host + ':' + QByteArray::number(effectivePort(settings_)) + '/';
    if (remotePath.startsWith(QLatin1Char('/')))
        // An absolute path: "%2F" keeps its leading "/" for FTP; SFTP paths are absolute anyway.
        return url + (sftp ? QByteArray() : QByteArray("%2F")) + encodePath(remotePath.mid(1));
    return url + (sftp ? QByteArray("~/") : QByteArray()) + encodePath(remotePath);
}

void Session::prepare(const QByteArray& url)
{
    if (!handles_)
        handles_ = std::make_unique<Handles>();
    CURL* h = handles_->easy.get();
    // The reset drops the last call's options (NOBODY, upload, read data) but keeps the connection
    // in the multi's cache, so everything is set again.
    curl_easy_reset(h);
    curlx::applyTransport(h, options_, handles_->caFile);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, handles_->errorText);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp,sftp");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, settings_.user.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings_.password.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ignoreBody);
    const long stall = options_.stallTimeoutSeconds;
    if (settings_.security == Security::Sftp) {
        curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
        curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(settings_.knownHostsFile).constData());
        curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, onHostKey);
        // Points at a member; Session can be neither copied nor moved, so the address holds while
        // it lives.
        curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, &refusedHostKey_);
        // SFTP stops here: TLS, active mode, TYPE A, NOCWD and the reply time-outs below are FTP
        // only.
        return;
    }
    if (settings_.security == Security::ExplicitTls) {
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    }
    // A null FTPPORT means passive mode; '-' makes libcurl use the control connection's own
    // address for PORT.
    curl_easy_setopt(h, CURLOPT_FTPPORT, settings_.passive ? nullptr : "-");
    // libcurl's own text mode turns every LF into CR LF, also the LF of a CR LF, so a file with
    // CR LF line ends would arrive with CR CR LF (or CR LF on a Unix server). Our files already
    // have the CR LF line ends of text on the wire: they go unchanged and only the server is
    // switched to text, just before the STOR.
    if (!settings_.binary)
        curl_easy_setopt(h, CURLOPT_PREQUOTE, handles_->textType.get());
    // STOR with the whole remote name, as given, without changing folders first.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, stall * 1000);
}

void Session::run(const QString& what)
{
    CURL* h = handles_->easy.get();
    // Cleared so describe shows no detail of an earlier failure; handles_ must exist, so prepare
    // comes first.
    handles_->errorText[0] = '\0';
    const CURLcode rc = curlx::performResponsive(h, handles_->multi.get());
    if (rc == CURLE_OK)
        return;
    long reply = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply);
    // A refused log-in always reports 530 through reply(), whatever code libcurl read last.
    if (rc == CURLE_LOGIN_DENIED)
        reply = 530;
    QString message = what + QStringLiteral(": ") + curlx::describe(rc, handles_->errorText);
    // A host key rejected in onHostKey surfaces as CURLE_PEER_FAILED_VERIFICATION; the message
    // then names its fingerprint and the known_hosts file.
    if (rc == CURLE_PEER_FAILED_VERIFICATION && !refusedHostKey_.isEmpty())
        message = QStringLiteral("Unbekannter Host-Schlüssel ") + refusedHostKey_ + QStringLiteral(" (nicht in ")
            + settings_.knownHostsFile + QStringLiteral(")");
    // What failed leaves no half-open connection behind.
    disconnect();
    throw FtpError(message, rc == CURLE_OPERATION_TIMEDOUT, static_cast<int>(reply));
}

void Session::connect()
{
    if (connected_)
        return;
    refusedHostKey_.clear();
    const int port = effectivePort(settings_);
    // All checks run before any network traffic and throw with reply 0.
    if (!validHost(settings_.host))
        throw FtpError(QStringLiteral("Ungültiger Servername"), false, 0);
    if (port <= 0 || port > 65535)
        throw FtpError(QStringLiteral("Ungültiger Port ") + QString::number(port), false, 0);
    if (settings_.security == Security::Sftp && !hasSftp())
        throw FtpError(QStringLiteral("SFTP wird von dieser libcurl nicht unterstützt; Übertragung abgelehnt"), false, 0);
    if (settings_.security == Security::ExplicitTls && !settings_.passive && !activeTlsIsProtected())
        throw FtpError(QStringLiteral("FTPS im aktiven Modus würde die Daten mit dieser libcurl unverschlüsselt senden; "
                                      "bitte den passiven Modus wählen"),
                       false, 0);
    prepare(urlFor(QString()));
    // Only the log-in: no listing, no transfer.
    curl_easy_setopt(handles_->easy.get(), CURLOPT_NOBODY, 1L);
    run(QStringLiteral("Verbindung"));
    connected_ = true;
}

void Session::store(const QString& localFile, const QString& remoteName)
{
    QFile file(localFile);
    // Opened before connecting, so an unreadable file fails without a log-in.
    if (!file.open(QIODevice::ReadOnly))
        throw FtpError(QStringLiteral("Datei kann nicht gelesen werden: ") + localFile, false, 0);
    connect();
    // connect's log-in was a transfer of its own; this prepare resets the handle, and the upload
    // reuses that connection from the multi's cache.
    prepare(urlFor(remoteName));
    CURL* h = handles_->easy.get();
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &file);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    run(QStringLiteral("Übertragung"));
}

// Replacing the multi handle runs the old one's cleanup while the easy handle is already out of
// it; with no handles_ yet, only connected_ is cleared.
void Session::disconnect()
{
    // Closing the connection cache sends QUIT on the connection it holds.
    if (handles_)
        handles_->multi.reset(curl_multi_init());
    connected_ = false;
}

} // namespace ftp
