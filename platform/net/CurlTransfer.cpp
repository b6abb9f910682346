/*
 * Shared libcurl plumbing for the HTTP and FTP clients: a process-wide library start, one set of
 * time-out and TLS options, a blocking transfer loop that keeps the Qt event loop running, and
 * error text. Callers run ensureGlobal before making handles, applyTransport after every
 * curl_easy_reset, then performResponsive, and describe when it fails. The CA callback reads the
 * caller's QString through a raw pointer, so that string must outlive the handle's transfers.
 */
#include "platform/net/CurlTransfer.h"

#include "platform/net/Http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <openssl/ssl.h>

namespace curlx {
namespace {

// How long the window waits at most between two looks at its messages.
constexpr int kEventSliceMs = 50;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// Adds the program's own CA file to the CAs the TLS library has loaded already.
CURLcode onSslContext(CURL*, void* sslContext, void* user)
{
    // user is the caFileHolder pointer set in applyTransport; a file that fails to load aborts the
    // handshake instead of falling back to the system CAs alone.
    const auto* caFile = static_cast<const QString*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    const QByteArray file = QFile::encodeName(*caFile);
    return X509_STORE_load_locations(store, file.constData(), nullptr) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

void ensureGlobal()
{
    // A function-local static is built once, thread-safely, on the first call; its destructor runs
    // the global cleanup at program exit.
    static CurlGlobal global;
}

void applyTransport(CURL* h, const http::Options& o, QString& caFileHolder)
{
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(o.connectTimeoutSeconds));
    // Together with LOW_SPEED_TIME: less than 1 byte per second for stallTimeoutSeconds (60 by
    // default) ends the transfer as a time-out.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(o.stallTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(o.totalTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!o.extraCaFile.isEmpty() && QFileInfo::exists(o.extraCaFile)) {
        caFileHolder = o.extraCaFile;
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &caFileHolder);
    }
}

CURLcode performResponsive(CURL* h, CURLM* shared)
{
    // own stays null for a shared multi, which is never cleaned up here; a private one is cleaned
    // up on return and closes its connection.
    std::unique_ptr<CURLM, MultiDeleter> own(shared ? nullptr : curl_multi_init());
    CURLM* multi = shared ? shared : own.get();
    curl_multi_add_handle(multi, h);
    int running = 1;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, kEventSliceMs, nullptr);
        if (sinceEvents.elapsed() >= kEventSliceMs) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }
    // Stays CURLE_FAILED_INIT when no DONE message is read, for example after curl_multi_perform
    // failed.
    CURLcode result = CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE)
            result = msg->data.result;
    }
    curl_multi_remove_handle(multi, h);
    return result;
}

QString describe(CURLcode rc, const char* errorBuffer)
{
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    QString message = QString::fromUtf8(curl_easy_strerror(rc));
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    return message;
}

} // namespace curlx
