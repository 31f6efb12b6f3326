// The transport on libcurl, which is opened with dlopen on the first
// request: the player's start and its memory while it plays stay as they
// were, and the TLS libraries come in only with it.
#include "online/transport.h"

#include "platform/loadedlibrary.h"

#include <curl/curl.h>
#include <mutex>

namespace online {
namespace {

// The libcurl functions this transport uses, looked up by name in the shared library when the
// object is made. Each pointer takes its type from the declaration in curl.h, so the compiler
// checks calls through it as it would direct ones. The pointers start out null, so
// library.loaded() has to be tested before one of them is called.
struct Curl {
    Curl() : library("libcurl.so.4") {
        library.find(global_init, "curl_global_init");
        library.find(easy_init, "curl_easy_init");
        library.find(easy_setopt, "curl_easy_setopt");
        library.find(easy_perform, "curl_easy_perform");
        library.find(easy_getinfo, "curl_easy_getinfo");
        library.find(easy_cleanup, "curl_easy_cleanup");
        library.find(easy_strerror, "curl_easy_strerror");
        library.find(slist_append, "curl_slist_append");
        library.find(slist_free_all, "curl_slist_free_all");
        // Once per process, before any thread uses it.
        if (library.loaded()) global_init(CURL_GLOBAL_DEFAULT);
    }
    loading::LoadedLibrary library;
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Written by curl() and read by curlLoaded(), possibly from different threads, hence atomic.
std::atomic<bool> g_loaded{false};

// The library is opened on the first call. A function-local static is built once even when several
// threads arrive together, so curl_global_init cannot run twice. A failed load is remembered in
// the same way and not tried again in this process.
const Curl& curl() {
    static const Curl c;
    g_loaded = c.library.loaded();
    return c;
}

// What the two callbacks share with perform() during one request. It holds references, so it must
// not outlive perform()'s arguments.
struct Transfer {
    const HttpRequest& request;
    const std::atomic<bool>& cancel;
    std::string body;
    bool tooLarge = false;
};

// Write callback: libcurl may call it many times for one answer. The limit is tested before the
// append, so the body never grows past maxBytes: with a limit of 10 and 8 bytes held, a block of 2
// is taken and a block of 3 is refused.
size_t received(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->body.size() + n > t->request.maxBytes) {
        // Returning less than n makes libcurl fail with a general write error; this flag lets
        // perform() tell that case from others.
        t->tooLarge = true;
        return 0; // ends the transfer
    }
    t->body.append(data, n);
    return n;
}

// A result other than 0 makes libcurl abort the transfer. It is called while waiting as well as
// while data flows, so a cancel also takes effect on a silent server.
int progressed(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel.load() ? 1 : 0;
}

// Holds no state of its own: each perform() makes and frees its own easy handle, so requests on
// different threads do not share one.
class CurlTransport : public Transport {
  public:
    HttpResponse perform(const HttpRequest& request, const std::atomic<bool>& cancel) override {
        const Curl& c = curl();
        if (!c.library.loaded())
            throw OnlineError(OnlineError::Kind::Unavailable,
                              "the network library (libcurl) cannot be loaded: " +
                                  c.library.error(),
                              c.library.error());
        // rfind from position 0 can match only at the start, which makes it a prefix test. It is
        // case-sensitive.
        const bool https = request.url.rfind("https://", 0) == 0;
        if (!https && request.url.rfind("http://", 0) != 0)
            throw OnlineError(OnlineError::Kind::BadAddress,
                              "not an http or https address: " + request.url, request.url);
        CURL* h = c.easy_init();
        if (!h) throw OnlineError(OnlineError::Kind::Unavailable, "libcurl could not start", "");
        // Frees the handle and the header list on every way out, the throws below included. The
        // list must live until the transfer ends because libcurl keeps only the pointer to it.
        struct Cleanup {
            const Curl& c;
            CURL* h;
            curl_slist* headers = nullptr;
            ~Cleanup() {
                c.slist_free_all(headers);
                c.easy_cleanup(h);
            }
        } cleanup{c, h};
        Transfer t{request, cancel, {}};
        for (const std::string& header : request.headers)
            cleanup.headers = c.slist_append(cleanup.headers, header.c_str());
        const char* scheme = https ? "https" : "http";
        c.easy_setopt(h, CURLOPT_URL, request.url.c_str());
        c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, scheme);
        // Redirects are followed only to the same scheme: an https request
        // never goes on in clear text.
        c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme);
        c.easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps libcurl from using signals for its timeouts, which do not suit a program with
        // several threads.
        c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
        c.easy_setopt(h, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
        // Refuses early when the server announces too large a size; received() covers answers
        // whose size is not announced.
        c.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
        c.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        c.easy_setopt(h, CURLOPT_HTTPHEADER, cleanup.headers);
        c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &received);
        c.easy_setopt(h, CURLOPT_WRITEDATA, &t);
        // Progress calls are off by default; without this line progressed() would not run and a
        // cancel would go unnoticed.
        c.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        c.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progressed);
        c.easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        if (request.method == "POST") {
            c.easy_setopt(h, CURLOPT_POST, 1L);
            // libcurl does not copy these bytes; request.body outlives the transfer. The explicit
            // size lets the body contain zero bytes.
            c.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        }
        const CURLcode rc = c.easy_perform(h);
        if (rc != CURLE_OK) {
            const std::string why = c.easy_strerror(rc);
            using K = OnlineError::Kind;
            // Tested first, so a request that was cancelled counts as cancelled even if it failed
            // for another reason at the same moment.
            if (rc == CURLE_ABORTED_BY_CALLBACK || cancel)
                throw OnlineError(K::Cancelled, "cancelled");
            // The limit is told in whole megabytes, rounded down: 5,242,880 >> 20 is 5.
            if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
                throw OnlineError(K::TooLarge,
                                  "the server's answer is larger than " +
                                      std::to_string(request.maxBytes >> 20) + " MB",
                                  std::to_string(request.maxBytes >> 20));
            if (rc == CURLE_OPERATION_TIMEDOUT)
                throw OnlineError(K::TimedOut, "the server did not answer in time (" + why + ")",
                                  why);
            if (rc == CURLE_UNSUPPORTED_PROTOCOL)
                throw OnlineError(
                    K::Unreachable,
                    "the server sent the request elsewhere on another scheme (" + why + ")", why);
            throw OnlineError(K::Unreachable, "the server cannot be reached (" + why + ")", why);
        }
        // HTTP error statuses such as 404 also arrive here as ordinary responses; judging the
        // status is left to the caller.
        HttpResponse r;
        c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
        char* type = nullptr;
        if (c.easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            r.contentType = type;
        curl_off_t wait = -1;
        // A wait is capped at 1,000,000 seconds before it is narrowed to long; libcurl's 0,
        // meaning no usable Retry-After, is passed on as -1.
        if (c.easy_getinfo(h, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0)
            r.retryAfterSeconds = long(std::min<curl_off_t>(wait, 1'000'000));
        else if (wait == 0)
            r.retryAfterSeconds = -1;
        r.body = std::move(t.body);
        return r;
    }
};

} // namespace

Transport& curlTransport() {
    static CurlTransport transport;
    return transport;
}

// Reads the flag without calling curl(), so that asking does not itself load the library.
bool curlLoaded() {
    return g_loaded;
}

} // namespace online
