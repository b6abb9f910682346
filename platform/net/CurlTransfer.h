#pragma once

#include <QString>
#include <curl/curl.h>

namespace http {
struct Options;
}

// What every libcurl transfer of the program shares: the library's one start, the time-outs,
// TLS verification with the program's optional CA file, and a run that keeps the window
// thread's messages flowing.
namespace curlx {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

void ensureGlobal();

// Connect, stall and total time-outs; TLS 1.2 or newer with peer and host name verified
// against the system CAs plus `options.extraCaFile` when that file exists. `caFileHolder`
// must live as long as the handle is used.
void applyTransport(CURL* h, const http::Options& options, QString& caFileHolder);

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Runs the transfer in slices so that the window thread handles its messages meanwhile.
// Connections stay in the cache of `multi` for the next transfer on it; without one, the
// connection ends with the transfer.
CURLcode performResponsive(CURL* h, CURLM* multi = nullptr);

// libcurl's text for the result plus the error buffer's detail.
QString describe(CURLcode rc, const char* errorBuffer);

} // namespace curlx
