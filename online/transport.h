// One HTTP exchange with the lyrics server, behind an interface: the
// program and the tool use libcurl, loaded when the first request is made;
// tests may put their own in its place.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace online {

// What went wrong, so a window can say it in the user's language; the
// message says it in English with the detail (the server's words, the
// library's) that goes into the translated text as %1.
class OnlineError : public std::runtime_error {
  public:
    enum class Kind {
        Cancelled,   // the user gave up
        Unavailable, // the network library cannot be loaded
        BadAddress,  // the server address is no http(s) address
        Unreachable, // no connection (name, refused, TLS, a redirect elsewhere)
        TimedOut,
        TooLarge,  // the answer passed the cap
        Busy,      // 503 after every try
        Refused,   // an error status; detail: the status and the server's words
        BadAnswer, // not JSON, or not what the endpoint answers
    };
    OnlineError(Kind kind, const std::string& message, std::string detail = {})
        : std::runtime_error(message), m_kind(kind), m_detail(std::move(detail)) {}
    Kind kind() const { return m_kind; }
    const std::string& detail() const { return m_detail; }

  private:
    Kind m_kind;
    std::string m_detail;
};

struct HttpRequest {
    std::string method = "GET"; // or POST
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string body;                 // for POST
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 30'000;
    size_t maxBytes = 4u << 20; // a larger answer is refused, not read
};

struct HttpResponse {
    long status = 0;
    std::string contentType;
    std::string body;
    long retryAfterSeconds = -1; // -1: no Retry-After, or one we cannot read
};

class Transport {
  public:
    virtual ~Transport() = default;
    // Throws OnlineError for anything but an answer (any status). Gives up
    // with Kind::Cancelled soon after `cancel` becomes true.
    virtual HttpResponse perform(const HttpRequest& request, const std::atomic<bool>& cancel) = 0;
};

// The library's transport (libcurl, loaded on the first call; Unavailable
// when it cannot be). HTTPS is verified; redirects stay on the request's
// scheme.
Transport& curlTransport();

// Whether libcurl has been loaded into this process (for tests of the cost).
bool curlLoaded();

} // namespace online
