// The LRCLIB client: finding lyrics by a track's fields, and publishing
// timed lyrics after the server's proof of work. Every answer is untrusted
// text: bounded, parsed by our JSON reader, each field checked for its type.
// One request at a time; a 503 is tried again after its Retry-After, a few
// times at most.
#pragma once

#include "online/proofofwork.h"
#include "online/transport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace online {

constexpr const char* kDefaultServer = "https://lrclib.net";

// What we know of the track we look for; empty fields are left out of a
// query. Its length in ms, -1 when unknown.
struct TrackQuery {
    std::string title, artist, album;
    int64_t lengthMs = -1;
};

// One record of the server.
struct Record {
    int64_t id = 0;
    std::string trackName, artistName, albumName;
    double durationSeconds = -1; // -1: not given
    bool instrumental = false;
    std::string plainLyrics, syncedLyrics;
    bool synced() const { return !syncedLyrics.empty(); }
};

struct Challenge {
    std::string prefix;
    Digest target{};
};

// What a publication sends, field by field.
struct Publication {
    std::string trackName, artistName, albumName;
    double durationSeconds = 0;
    std::string plainLyrics, syncedLyrics;
};

// The body of a publication as it is sent.
std::string publicationJson(const Publication& p);

// Whether the address is an http or https address we can use as a server
// (a scheme, a host, no blanks or control characters).
bool usableServer(const std::string& address);

// How the client treats the server: limits of its own, adjustable by tests.
struct ClientLimits {
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 30'000;
    size_t maxBytes = 4u << 20;
    int maxTries = 3;            // for a 503
    long maxRetryAfterS = 60;    // a longer wait is not waited for
    long defaultRetryAfterS = 5; // for a 503 that names no wait
};

class LrclibClient {
  public:
    // `server` without the "/api" part ("https://lrclib.net"); `cancel` is
    // looked at throughout, waits included.
    LrclibClient(Transport& transport, std::string server, const std::atomic<bool>& cancel,
                 ClientLimits limits = {});

    // The record that matches the track (the server matches the length
    // within about 2 s); nothing for 404.
    std::optional<Record> get(const TrackQuery& track);
    // Up to 20 records found by title, artist and album.
    std::vector<Record> search(const TrackQuery& track);
    // Up to 20 records found by free text.
    std::vector<Record> searchText(const std::string& text);
    Challenge requestChallenge();
    // Sends the publication with "X-Publish-Token: prefix:nonce".
    void publish(const Publication& publication, const std::string& token);

    // The User-Agent every request carries.
    static std::string userAgent();

  private:
    HttpResponse send(HttpRequest request);
    std::string url(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& query) const;
    Transport& m_transport;
    std::string m_server;
    const std::atomic<bool>& m_cancel;
    ClientLimits m_limits;
};

// Records in the order they are offered: synced ones first, then those
// with words, then the rest; within each, the closest in length first (an
// unknown length last). `lengthMs` -1: by the server's order.
std::vector<Record> ranked(std::vector<Record> records, int64_t lengthMs);
// The record's length less the track's in ms; nothing when either is
// unknown.
std::optional<int64_t> lengthDifferenceMs(const Record& r, int64_t lengthMs);

// The records of a search answer, or of a get answer (one object).
std::vector<Record> recordsOf(const std::string& json);
Record recordOf(const std::string& json);

} // namespace online
