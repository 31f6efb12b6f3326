/*
 * Builds the requests to the lyrics server and turns its answers into records, a challenge or an
 * OnlineError. Each client call makes a URL, goes through send(), which adds limits and headers
 * and handles cancelling and 503, and then judges the status before the body is read. Successful
 * bodies that are needed pass through parsedAnswer() and the field readers, where a missing or
 * mistyped field becomes a default. Publishing takes two calls: requestChallenge() first, then
 * publish() with a token worked out from that challenge by the caller.
 */
#include "online/lrclib.h"

#include "online/json.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace online {
namespace {

using K = OnlineError::Kind;

constexpr size_t kMaxRecords = 50;      // a search gives 20; more is no answer of it
constexpr size_t kMaxServerWords = 300; // of an error message, shown to the user

// Works byte by byte, so UTF-8 needs no special care: a space becomes %20 and "é" becomes %C3%A9.
// The loop variable is unsigned because c >> 4 indexes kHex and must not be negative.
std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

HttpRequest requestFor(const char* method, std::string url) {
    HttpRequest r;
    r.method = method;
    r.url = std::move(url);
    return r;
}

// What the server said, cut short and without control characters: it is
// shown in a message.
std::string serverWords(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (out.size() >= kMaxServerWords) {
            // Not in the middle of a character.
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
                out.pop_back();
            if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
            return out + "...";
        }
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return out;
}

bool isJson(const std::string& contentType) {
    // Parameters are cut off, so "Application/JSON ; charset=utf-8" still counts. With no
    // semicolon, find() gives npos and substr() keeps everything.
    std::string type = contentType.substr(0, contentType.find(';'));
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    return type == "application/json";
}

// The content type is checked first, so an HTML page is reported as such and not as a syntax
// error. ParseError is turned into OnlineError, leaving callers one kind of exception for a bad
// answer.
json::Value parsedAnswer(const HttpResponse& r) {
    if (!isJson(r.contentType))
        throw OnlineError(
            K::BadAnswer,
            "the server's answer is not JSON (it says " +
                (r.contentType.empty() ? std::string("nothing") : serverWords(r.contentType)) + ")",
            serverWords(r.contentType));
    try {
        return json::parse(r.body);
    } catch (const json::ParseError& e) {
        throw OnlineError(K::BadAnswer,
                          std::string("the server's answer cannot be read: ") + e.what(), e.what());
    }
}

// An absent field, a null and a value of another type all give the empty string, which the rest of
// the code takes as "not given".
std::string stringField(const json::Value& v, const char* name) {
    const json::Value* f = v.member(name);
    const std::string* s = f ? f->string() : nullptr;
    return s ? *s : std::string();
}

Record recordOfValue(const json::Value& v) {
    if (v.kind() != json::Value::Kind::Object)
        throw OnlineError(K::BadAnswer, "the server's answer holds no lyrics record", "");
    Record r;
    // The clamp comes before the cast because converting a double outside the int64_t range is
    // undefined. 9e15 also lies below 2^53, where a double still holds whole numbers exactly.
    if (const json::Value* id = v.member("id"); id && id->number())
        r.id = static_cast<int64_t>(std::clamp(*id->number(), -9e15, 9e15));
    r.trackName = stringField(v, "trackName");
    r.artistName = stringField(v, "artistName");
    r.albumName = stringField(v, "albumName");
    // A negative duration leaves the -1 that means unknown. The upper cap keeps the later
    // conversion to milliseconds small: 1e7 seconds is 1e10 ms.
    if (const json::Value* d = v.member("duration"); d && d->number() && *d->number() >= 0)
        r.durationSeconds = std::min(*d->number(), 1e7);
    if (const json::Value* i = v.member("instrumental"); i && i->boolean())
        r.instrumental = *i->boolean();
    r.plainLyrics = stringField(v, "plainLyrics");
    r.syncedLyrics = stringField(v, "syncedLyrics");
    return r;
}

std::vector<Record> recordsOfValue(const json::Value& v) {
    const auto* items = v.array();
    if (!items) throw OnlineError(K::BadAnswer, "the server's answer holds no list of lyrics", "");
    std::vector<Record> out;
    for (const json::Value& item : *items) {
        if (out.size() == kMaxRecords) break;
        // Tested here because recordOfValue() throws for anything but an object, and one odd item
        // should not cost the whole list.
        if (item.kind() == json::Value::Kind::Object) out.push_back(recordOfValue(item));
    }
    return out;
}

// The error an answer that is not 2xx stands for.
[[noreturn]] void refused(const HttpResponse& r) {
    std::string words;
    if (isJson(r.contentType)) {
        try {
            const json::Value v = json::parse(r.body);
            words = stringField(v, "message");
            if (words.empty()) words = stringField(v, "name");
        } catch (const json::ParseError&) {
        }
    }
    const std::string detail =
        "HTTP " + std::to_string(r.status) + (words.empty() ? "" : ": " + serverWords(words));
    throw OnlineError(K::Refused, "the server refused the request (" + detail + ")", detail);
}

} // namespace

std::string publicationJson(const Publication& p) {
    char duration[32];
    // Three decimals, so milliseconds survive.
    std::snprintf(duration, sizeof duration, "%.3f", p.durationSeconds);
    std::string d = duration; // no trailing zeros: 215.000 is 215
    // The decimal point stops this loop, which is why zeros of the whole part stay: 100.000
    // becomes "100." and then "100", while 180.250 becomes "180.25".
    while (d.back() == '0')
        d.pop_back();
    if (d.back() == '.') d.pop_back();
    return "{\"trackName\":" + json::quoted(p.trackName) +
           ",\"artistName\":" + json::quoted(p.artistName) +
           ",\"albumName\":" + json::quoted(p.albumName) + ",\"duration\":" + d +
           ",\"plainLyrics\":" + json::quoted(p.plainLyrics) +
           ",\"syncedLyrics\":" + json::quoted(p.syncedLyrics) + "}";
}

bool usableServer(const std::string& address) {
    size_t start;
    if (address.rfind("https://", 0) == 0)
        start = 8;
    else if (address.rfind("http://", 0) == 0)
        start = 7;
    else
        return false;
    if (address.size() <= start || address[start] == '/' || address.size() > 2000) return false;
    // '?' and '#' are refused because url() appends a path and a query, which would otherwise land
    // inside the query or fragment. The cast keeps bytes from 0x80 up from counting as negative,
    // and so as control characters, where char is signed.
    return std::none_of(address.begin(), address.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '?' || c == '#';
    });
}

LrclibClient::LrclibClient(Transport& transport, std::string server,
                           const std::atomic<bool>& cancel, ClientLimits limits)
    : m_transport(transport), m_server(std::move(server)), m_cancel(cancel), m_limits(limits) {
    while (!m_server.empty() && m_server.back() == '/')
        m_server.pop_back();
    if (!usableServer(m_server))
        throw OnlineError(K::BadAddress,
                          "the server address is no http or https address: " +
                              serverWords(m_server),
                          serverWords(m_server));
}

std::string LrclibClient::userAgent() {
#ifdef CANTOLUX_VERSION
    return std::string("Cantolux/") + CANTOLUX_VERSION + " (https://cantolux.example/)";
#else
    return "Cantolux (https://cantolux.example/)";
#endif
}

// Only the values are encoded; names and path must already be fit for a URL. The first pair is
// joined with '?' and later ones with '&', and an empty query adds nothing.
std::string LrclibClient::url(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& query) const {
    std::string u = m_server + path;
    char sep = '?';
    for (const auto& [name, value] : query) {
        u += sep + name + "=" + percentEncoded(value);
        sep = '&';
    }
    return u;
}

// Takes its own copy of the request and appends to its headers, so those set by publish() stay.
// Every status but 503 goes back to the caller, who decides what a 404 means. A transport's
// exception is not caught here.
HttpResponse LrclibClient::send(HttpRequest request) {
    request.connectTimeoutMs = m_limits.connectTimeoutMs;
    request.totalTimeoutMs = m_limits.totalTimeoutMs;
    request.maxBytes = m_limits.maxBytes;
    request.headers.push_back("User-Agent: " + userAgent());
    request.headers.push_back("Accept: application/json");
    for (int attempt = 1;; ++attempt) {
        if (m_cancel) throw OnlineError(K::Cancelled, "cancelled");
        HttpResponse r = m_transport.perform(request, m_cancel);
        if (r.status != 503) return r;
        // A negative value means the server named no wait; 0 is a real answer and retries at once.
        const long wait =
            r.retryAfterSeconds >= 0 ? r.retryAfterSeconds : m_limits.defaultRetryAfterS;
        // With the default of 3 tries there are at most two waits, as the third 503 throws. A wait
        // beyond the limit throws immediately, even on the first try.
        if (attempt >= m_limits.maxTries || wait > m_limits.maxRetryAfterS)
            throw OnlineError(K::Busy,
                              "the server is busy (503) and asks to come back later; tried " +
                                  std::to_string(attempt) + " times",
                              std::to_string(attempt));
        // The wait ends early on a cancel.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
        // Sleeps in slices of 50 ms so that a cancel is noticed soon, even in a wait of a minute.
        // The steady clock keeps changes of the system time from stretching or cutting the wait.
        while (std::chrono::steady_clock::now() < until) {
            if (m_cancel) throw OnlineError(K::Cancelled, "cancelled");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

std::optional<Record> LrclibClient::get(const TrackQuery& track) {
    std::vector<std::pair<std::string, std::string>> q = {{"track_name", track.title},
                                                          {"artist_name", track.artist}};
    if (!track.album.empty()) q.emplace_back("album_name", track.album);
    // Rounded to the nearest second: 215499 ms is sent as 215 and 215500 as 216. An unknown length
    // (-1) is not sent.
    if (track.lengthMs > 0)
        q.emplace_back("duration", std::to_string((track.lengthMs + 500) / 1000));
    const HttpResponse r = send(requestFor("GET", url("/api/get", q)));
    // No match is an ordinary outcome here, so it must be handled before the general refusal
    // below.
    if (r.status == 404) return std::nullopt;
    if (r.status < 200 || r.status > 299) refused(r);
    return recordOfValue(parsedAnswer(r));
}

// Unlike get(), leaves out an empty artist, so a title alone can be searched. No length is sent;
// the caller can order the result with ranked().
std::vector<Record> LrclibClient::search(const TrackQuery& track) {
    std::vector<std::pair<std::string, std::string>> q = {{"track_name", track.title}};
    if (!track.artist.empty()) q.emplace_back("artist_name", track.artist);
    if (!track.album.empty()) q.emplace_back("album_name", track.album);
    const HttpResponse r = send(requestFor("GET", url("/api/search", q)));
    if (r.status == 404) return {};
    if (r.status < 200 || r.status > 299) refused(r);
    return recordsOfValue(parsedAnswer(r));
}

std::vector<Record> LrclibClient::searchText(const std::string& text) {
    const HttpResponse r = send(requestFor("GET", url("/api/search", {{"q", text}})));
    if (r.status == 404) return {};
    if (r.status < 200 || r.status > 299) refused(r);
    return recordsOfValue(parsedAnswer(r));
}

// A 404 gets no special treatment here: without a challenge there is nothing to go on with, so
// every status outside 2xx throws.
Challenge LrclibClient::requestChallenge() {
    const HttpResponse r = send(requestFor("POST", url("/api/request-challenge", {})));
    if (r.status < 200 || r.status > 299) refused(r);
    const json::Value v = parsedAnswer(r);
    const std::string prefix = stringField(v, "prefix");
    // A missing target reaches targetOf() as an empty string. Its result is tested before it is
    // dereferenced in the return.
    const auto target = targetOf(stringField(v, "target"));
    // A prefix is a short token; a long one would only slow every hash.
    if (prefix.empty() || prefix.size() > 256 || !target)
        throw OnlineError(K::BadAnswer, "the server's challenge cannot be read", "prefix/target");
    return {prefix, *target};
}

void LrclibClient::publish(const Publication& publication, const std::string& token) {
    HttpRequest request = requestFor("POST", url("/api/publish", {}));
    // Assigned, not appended, which is right only before send() adds the common headers.
    request.headers = {"Content-Type: application/json", "X-Publish-Token: " + token};
    request.body = publicationJson(publication);
    const HttpResponse r = send(std::move(request));
    // Returning without an exception is the sign of success; the body of a 2xx answer is not
    // looked at.
    if (r.status < 200 || r.status > 299) refused(r);
}

// For text already at hand, so no content type is checked. Broken JSON and valid JSON of the wrong
// shape both end as BadAnswer, the second thrown by recordsOfValue() itself.
std::vector<Record> recordsOf(const std::string& text) {
    try {
        return recordsOfValue(json::parse(text));
    } catch (const json::ParseError& e) {
        throw OnlineError(K::BadAnswer,
                          std::string("the server's answer cannot be read: ") + e.what(), e.what());
    }
}

Record recordOf(const std::string& text) {
    try {
        return recordOfValue(json::parse(text));
    } catch (const json::ParseError& e) {
        throw OnlineError(K::BadAnswer,
                          std::string("the server's answer cannot be read: ") + e.what(), e.what());
    }
}

// Positive when the record is longer: 215.5 s against 215000 ms gives 500. Rounding instead of
// truncating keeps binary fractions from costing a millisecond.
std::optional<int64_t> lengthDifferenceMs(const Record& r, int64_t lengthMs) {
    if (r.durationSeconds < 0 || lengthMs < 0) return std::nullopt;
    return static_cast<int64_t>(std::llround(r.durationSeconds * 1000)) - lengthMs;
}

std::vector<Record> ranked(std::vector<Record> records, int64_t lengthMs) {
    // An instrumental record without any text ranks 2, as does every other record with no lyrics.
    auto rank = [](const Record& r) { return r.synced() ? 0 : !r.plainLyrics.empty() ? 1 : 2; };
    auto distance = [&](const Record& r) {
        const auto d = lengthDifferenceMs(r, lengthMs);
        // An unknown length counts as the greatest distance and so sorts last within its rank.
        // With lengthMs at -1 this holds for every record, and all distances tie.
        return d ? std::llabs(*d) : std::numeric_limits<long long>::max();
    };
    // Must be the stable sort: ties keep the order the server gave. For a track of 215000 ms,
    // synced records of 217 s and 214 s are 2000 and 1000 away, so the second comes first; a plain
    // one of exactly 215 s still follows both.
    std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return distance(a) < distance(b);
    });
    return records;
}

} // namespace online
