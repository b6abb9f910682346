#include "platform/net/HttpSession.h"

#include "platform/net/CurlTransfer.h"

#include <curl/curl.h>
#include <cmath>

namespace http {
namespace {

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

struct Target {
    QByteArray url;
    QString user;
    QString password;

    bool hasCredentials() const { return !user.isEmpty() || !password.isEmpty(); }

    // Scheme, host and port: an answered challenge is only used again for the same origin
    // and the same credentials.
    QByteArray authKey() const
    {
        const qsizetype scheme = url.indexOf("://");
        const qsizetype end = url.indexOf('/', scheme < 0 ? 0 : scheme + 3);
        return url.left(end < 0 ? url.size() : end).toLower() + '\0' + user.toUtf8() + '\0' + password.toUtf8();
    }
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

} // namespace

struct Session::Handle {
    explicit Handle(Options o) : options(std::move(o))
    {
        curlx::ensureGlobal();
        multi.reset(curl_multi_init());
        easy.reset(curl_easy_init());
        if (!multi || !easy)
            throw TransferError(QStringLiteral("HTTP-Client konnte nicht angelegt werden"), false);
        configure();
    }

    ~Handle()
    {
        // The easy handle leaves before the connection cache of the multi handle closes.
        easy.reset();
        multi.reset();
    }

    Options options;
    std::unique_ptr<CURLM, curlx::MultiDeleter> multi; // holds the connections between requests
    std::unique_ptr<CURL, curlx::EasyDeleter> easy;    // holds the TLS sessions and the auth state
    QString caFile;
    std::unique_ptr<curl_slist, curlx::SlistDeleter> headers;
    char errorText[CURL_ERROR_SIZE] = {};

    // The answer of the running request.
    QByteArray body;
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> answerHeaders;
    int retryAfter = -1; // seconds, from a Retry-After header of the last answer
    qint64 answerLimit = 0; // of the running request's body, 0: none
    bool overLimit = false;
    bool challenged = false;

    // Legs of the running request: the auth round trip is one, libcurl's second try after a
    // kept connection gave nothing back is another.
    bool idempotent = false;
    int legs = 0;
    bool answeredSinceLeg = false;
    bool resent = false;
    bool resendRefused = false;

    // The scheme the server accepted for authKey (CURLAUTH_BASIC or CURLAUTH_DIGEST), 0 for none.
    QByteArray authKey;
    long scheme = 0;

    void configure();
    void forgetAuth();
    // Sets the options of one request; true when it carries credentials before any challenge.
    bool prepare(const Request& r, const Target& t);
    CURLcode transfer();
    long status() const;
    void learnScheme(const Request& r, const Target& t);
    [[noreturn]] void raise(CURLcode rc) const;

    static size_t onBody(char* data, size_t size, size_t count, void* user);
    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static int onPrerequest(void* user, char*, char*, int, int);
};

size_t Session::Handle::onBody(char* data, size_t size, size_t count, void* user)
{
    auto* h = static_cast<Handle*>(user);
    const auto n = static_cast<qsizetype>(size * count);
    if (h->answerLimit > 0 && h->body.size() + n > h->answerLimit) {
        h->overLimit = true;
        return 0; // libcurl ends the transfer
    }
    h->body.append(data, n);
    return size * count;
}

// Keeps the status line of the last answer (a challenge comes before the real answer).
size_t Session::Handle::onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* h = static_cast<Handle*>(user);
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.startsWith("HTTP/")) {
        h->statusLine = line.trimmed();
        h->answeredSinceLeg = true;
        h->retryAfter = -1;
        h->answerHeaders.clear();
        if (h->statusLine.split(' ').value(1) == "401")
            h->challenged = true;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        h->answerHeaders.append({name, value});
        if (name.toLower() == "retry-after") {
            // Whole seconds; some shops write "2.0".
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            h->retryAfter = ok && seconds >= 0 && seconds < 86400 ? static_cast<int>(std::ceil(seconds)) : -1;
        }
    }
    return size * count;
}

// Called before every leg goes out. A leg after one that got nothing back is libcurl sending
// the request again on a new connection: allowed once, and for a GET only.
int Session::Handle::onPrerequest(void* user, char*, char*, int, int)
{
    auto* h = static_cast<Handle*>(user);
    if (h->legs > 0 && !h->answeredSinceLeg) {
        if (!h->idempotent || h->resent) {
            h->resendRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        h->resent = true;
    }
    ++h->legs;
    h->answeredSinceLeg = false;
    return CURL_PREREQFUNC_OK;
}

void Session::Handle::configure()
{
    CURL* h = easy.get();
    curlx::applyTransport(h, options, caFile);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // A web API is reached over HTTP(S) only, also after a redirect.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onPrerequest);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
}

// Resetting the handle drops the auth state (the Digest nonce with it) and keeps the
// connections and TLS sessions.
void Session::Handle::forgetAuth()
{
    curl_easy_reset(easy.get());
    configure();
    scheme = 0;
}

bool Session::Handle::prepare(const Request& r, const Target& t)
{
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    answerLimit = r.maxAnswerBytes;
    headers.reset(buildHeaders(r));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // The handle keeps the body of an earlier request until told otherwise.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, methodName(r.method));
    if (r.method != Method::Get && !(r.method == Method::Delete && r.body.isEmpty())) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, r.body.constData());
    }

    if (!t.hasCredentials()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        return false;
    }
    curl_easy_setopt(h, CURLOPT_USERNAME, t.user.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, t.password.toUtf8().constData());
    // One scheme alone goes out with the first leg; several wait for the server's choice.
    const long wanted = r.auth == Auth::BasicFirst ? CURLAUTH_BASIC : scheme ? scheme : CURLAUTH_BASIC | CURLAUTH_DIGEST;
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, wanted);
    return r.auth == Auth::OnChallenge && scheme != 0;
}

CURLcode Session::Handle::transfer()
{
    body.clear();
    statusLine.clear();
    answerHeaders.clear();
    retryAfter = -1;
    overLimit = false;
    challenged = false;
    legs = 0;
    answeredSinceLeg = false;
    resent = false;
    resendRefused = false;
    errorText[0] = '\0';
    return curlx::performResponsive(easy.get(), multi.get());
}

long Session::Handle::status() const
{
    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// After a challenge was answered and accepted, the next requests send the same scheme.
void Session::Handle::learnScheme(const Request& r, const Target& t)
{
    if (!challenged || r.auth != Auth::OnChallenge || !t.hasCredentials() || status() == 401)
        return;
    long offered = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_HTTPAUTH_AVAIL, &offered);
    // libcurl answers with the stronger scheme when the server offers both.
    scheme = (offered & CURLAUTH_DIGEST) ? CURLAUTH_DIGEST : (offered & CURLAUTH_BASIC) ? CURLAUTH_BASIC : 0;
}

void Session::Handle::raise(CURLcode rc) const
{
    if (overLimit)
        throw TransferError(QStringLiteral("Antwort zu groß (mehr als %1 Bytes)").arg(answerLimit), false);
    if (resendRefused)
        throw TransferError(QStringLiteral("Die Verbindung brach nach dem Senden ohne Antwort ab; "
                                           "die Anfrage wird nicht noch einmal gesendet"),
                            false);
    throw TransferError(curlx::describe(rc, errorText), rc == CURLE_OPERATION_TIMEDOUT);
}

Session::Session(Options options) : handle_(std::make_unique<Handle>(std::move(options))) {}

Session::~Session() = default;

Response Session::send(const Request& request)
{
    Handle& h = *handle_;
    const Target target = splitUserInfo(request);
    const QByteArray key = target.authKey();
    if (key != h.authKey) {
        h.forgetAuth();
        h.authKey = key;
    }
    h.idempotent = request.method == Method::Get;

    const bool sentAhead = h.prepare(request, target);
    CURLcode rc = h.transfer();
    if (rc == CURLE_OK && sentAhead && h.status() == 401) {
        // The server no longer takes what it accepted before (an expired nonce): the
        // request was refused unseen, so it is answered once more from the fresh challenge.
        h.forgetAuth();
        h.prepare(request, target);
        rc = h.transfer();
    }
    if (rc != CURLE_OK)
        h.raise(rc);
    h.learnScheme(request, target);

    const long code = h.status();
    if (code < 200 || code > 299)
        throw HttpError(static_cast<int>(code), QString::fromLatin1(h.statusLine), h.body, h.retryAfter);
    return Response{static_cast<int>(code), std::move(h.body), std::move(h.answerHeaders)};
}

} // namespace http
