#include "platform/net/Http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <curl/curl.h>
#include <memory>
#include <openssl/ssl.h>

namespace http {
namespace {

// How long the window waits at most between two looks at its messages.
constexpr int kEventSliceMs = 50;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void ensureCurl()
{
    static CurlGlobal global;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Exchange {
    QByteArray body;
    QByteArray statusLine;
    QString extraCaFile;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<Exchange*>(user)->body.append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// Keeps the status line of the last answer (a challenge comes before the real answer).
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.startsWith("HTTP/"))
        static_cast<Exchange*>(user)->statusLine = line.trimmed();
    return size * count;
}

// Adds the program's own CA file to the CAs the TLS library has loaded already.
CURLcode onSslContext(CURL*, void* sslContext, void* user)
{
    const auto* exchange = static_cast<const Exchange*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    const QByteArray file = QFile::encodeName(exchange->extraCaFile);
    return X509_STORE_load_locations(store, file.constData(), nullptr) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

const char* methodName(Method m)
{
    switch (m) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    }
    return "GET";
}

curl_slist* buildHeaders(const Request& r)
{
    curl_slist* list = nullptr;
    // A header without a value keeps libcurl from adding one of its own.
    const QByteArray type = r.contentType.isEmpty() ? QByteArray("Content-Type:") : "Content-Type: " + r.contentType;
    list = curl_slist_append(list, type.constData());
    list = curl_slist_append(list, "Expect:");
    for (const auto& [name, value] : r.headers)
        list = curl_slist_append(list, (name + ": " + value).constData());
    return list;
}

void setBody(CURL* h, const Request& r)
{
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, methodName(r.method));
    if (r.method == Method::Get)
        return;
    if (r.method == Method::Delete && r.body.isEmpty())
        return;
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, r.body.constData());
}

void setAuth(CURL* h, const QString& user, const QString& password, Auth auth)
{
    if (user.isEmpty() && password.isEmpty())
        return;
    curl_easy_setopt(h, CURLOPT_USERNAME, user.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, auth == Auth::BasicFirst ? CURLAUTH_BASIC : CURLAUTH_BASIC | CURLAUTH_DIGEST);
}

void setTransport(CURL* h, const Options& o, Exchange& exchange)
{
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A web API is reached over HTTP(S) only, also after a redirect.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(o.connectTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(o.stallTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(o.totalTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!o.extraCaFile.isEmpty() && QFileInfo::exists(o.extraCaFile)) {
        exchange.extraCaFile = o.extraCaFile;
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &exchange);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
}

// Runs the transfer in slices so that the window thread handles its messages meanwhile.
CURLcode perform(CURL* h)
{
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    curl_multi_add_handle(multi.get(), h);
    int running = 1;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        if (running > 0)
            curl_multi_poll(multi.get(), nullptr, 0, kEventSliceMs, nullptr);
        if (sinceEvents.elapsed() >= kEventSliceMs) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }
    CURLcode result = CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE)
            result = msg->data.result;
    }
    curl_multi_remove_handle(multi.get(), h);
    return result;
}

struct Target {
    QByteArray url;
    QString user;
    QString password;
};

// Credentials travel in their own options, never in the address that libcurl reports.
// The address goes out as given otherwise: nothing is encoded.
Target splitUserInfo(const Request& r)
{
    Target t{r.url.toUtf8(), r.user, r.password};
    const qsizetype scheme = t.url.indexOf("://");
    if (scheme < 0)
        return t;
    const qsizetype hostStart = scheme + 3;
    qsizetype hostEnd = t.url.indexOf('/', hostStart);
    if (hostEnd < 0)
        hostEnd = t.url.size();
    const qsizetype at = t.url.lastIndexOf('@', hostEnd - 1);
    if (at < hostStart)
        return t;
    const QByteArray info = t.url.mid(hostStart, at - hostStart);
    const qsizetype colon = info.indexOf(':');
    t.user = QString::fromUtf8(QByteArray::fromPercentEncoding(info.left(colon < 0 ? info.size() : colon)));
    t.password = colon < 0 ? QString() : QString::fromUtf8(QByteArray::fromPercentEncoding(info.mid(colon + 1)));
    t.url.remove(hostStart, at + 1 - hostStart);
    return t;
}

QString reasonOf(const QString& statusLine)
{
    // "HTTP/1.1 404 Not Found": the text after the code.
    return statusLine.section(QLatin1Char(' '), 2);
}

} // namespace

Options Options::forProgramFolder(const QString& programFolder)
{
    Options o;
    o.extraCaFile = programFolder + QStringLiteral("ca.pem");
    return o;
}

TransferError::TransferError(const QString& message, bool timedOut)
    : std::runtime_error(message.toStdString()), timedOut_(timedOut)
{
}

HttpError::HttpError(int code, const QString& statusLine, const QByteArray& body)
    : TransferError(statusLine, false), code_(code), statusText_(reasonOf(statusLine)), body_(body)
{
}

Response send(const Request& request, const Options& options)
{
    ensureCurl();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    CURL* h = handle.get();
    if (!h)
        throw TransferError(QStringLiteral("HTTP-Client konnte nicht angelegt werden"), false);

    const Target target = splitUserInfo(request);
    curl_easy_setopt(h, CURLOPT_URL, target.url.constData());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);

    Exchange exchange;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    std::unique_ptr<curl_slist, SlistDeleter> headers(buildHeaders(request));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    setBody(h, request);
    setAuth(h, target.user, target.password, request.auth);
    setTransport(h, options, exchange);

    const CURLcode rc = perform(h);
    if (rc != CURLE_OK) {
        const QString detail = QString::fromUtf8(errorText).trimmed();
        QString message = QString::fromUtf8(curl_easy_strerror(rc));
        if (!detail.isEmpty())
            message += QStringLiteral(": ") + detail;
        throw TransferError(message, rc == CURLE_OPERATION_TIMEDOUT);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw HttpError(static_cast<int>(status), QString::fromLatin1(exchange.statusLine), exchange.body);
    return Response{static_cast<int>(status), exchange.body};
}

} // namespace http
