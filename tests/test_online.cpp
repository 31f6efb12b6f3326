// Lyrics from the online server and back: the hash and the proof of work,
// the JSON reader on hostile text, the client against a local stand-in of
// the server (never the real one), and the tool's fetch and publish on real
// MP3 files.
#include "id3/id3v2.h"
#include "lrclibserver.h"
#include "lyrics/lyricstool.h"
#include "lyrics/tracklyrics.h"
#include "online/foundlyrics.h"
#include "online/json.h"
#include "online/lrclib.h"
#include "online/onlinetool.h"
#include "online/proofofwork.h"
#include "online/sha256.h"
#include "online/trackidentity.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using online::OnlineError;
using K = OnlineError::Kind;

namespace {

std::string hexOf(const online::Digest& d) {
    const auto h = online::toHex(d);
    return std::string(h.begin(), h.end());
}

// An ID3v2.3 frame of Latin-1 text.
std::string textFrame(const char* id, const std::string& text) {
    const uint32_t size = uint32_t(text.size() + 1);
    std::string f = id;
    f += char(size >> 24);
    f += char(size >> 16);
    f += char(size >> 8);
    f += char(size);
    f += std::string("\0\0\0", 3); // flags, encoding 0
    return f + text;
}

std::string id3v2(const std::string& frames) {
    const uint32_t n = uint32_t(frames.size());
    std::string h = "ID3";
    h += std::string("\3\0\0", 3);
    h += char((n >> 21) & 0x7F);
    h += char((n >> 14) & 0x7F);
    h += char((n >> 7) & 0x7F);
    h += char(n & 0x7F);
    return h + frames;
}

std::string id3v1(const std::string& title, const std::string& artist, const std::string& album) {
    auto field = [](std::string s, size_t n) {
        s.resize(n, '\0');
        return s;
    };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + "2001" +
           field("", 30) + char(255);
}

const std::string& audio() {
    static const std::string a = testutil::readAll(testutil::fixture("mono.mp3"));
    return a; // 4 s
}

// The records the stand-in holds: the mono fixture lasts 4 s.
const char* kRecords = R"([
 {"id": 1, "trackName": "Lua Cheia", "artistName": "Banda Azul", "albumName": "Noites",
  "duration": 4, "instrumental": false, "plainLyrics": "Um\nDois",
  "syncedLyrics": "[00:01.25] Um\n[00:02.50] <00:02.50>Dois <00:03.10>tres\n"},
 {"id": 2, "trackName": "Chuva", "artistName": "Rio Claro", "albumName": null,
  "duration": 4.2, "instrumental": false, "plainLyrics": "So palavras\n\nSem tempo",
  "syncedLyrics": null},
 {"id": 3, "trackName": "Vento", "artistName": "Rio Claro", "albumName": "X",
  "duration": 4, "instrumental": true, "plainLyrics": null, "syncedLyrics": null},
 {"id": 4, "trackName": "Mar", "artistName": "Onda", "albumName": "A",
  "duration": 200, "instrumental": false, "plainLyrics": "Longe", "syncedLyrics": "[00:10.00] Longe"},
 {"id": 5, "trackName": "Mar", "artistName": "Onda", "albumName": "B",
  "duration": 5, "instrumental": false, "plainLyrics": "Perto", "syncedLyrics": null},
 {"id": 6, "trackName": "Mar", "artistName": "Onda", "albumName": "C",
  "duration": 4.5, "instrumental": false, "plainLyrics": "Perto", "syncedLyrics": "[00:00.50] Perto"}
])";

struct Result {
    int status;
    std::string out, err;
};

Result tool(const std::vector<std::string>& args, const std::string& answer = "") {
    std::ostringstream out, err;
    std::istringstream in(answer);
    const int status = online::runOnline(args, {out, err, false}, in);
    return {status, out.str(), err.str()};
}

lyrics::TimedSheet lyricsOf(const std::string& mp3) {
    id3::TJvID3v2 tag;
    return lyrics::readLyrics(tag, mp3).sheet;
}

// The requests the stand-in saw, as parsed JSON.
online::json::Value requests(const testutil::LrclibServer& s) {
    return online::json::parse(s.log());
}

// The settings file of the tool and the program, private to the test.
struct PrivateSettings {
    testutil::TempDir dir;
    std::string old;
    PrivateSettings() {
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) old = v;
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    }
    ~PrivateSettings() {
        if (old.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    }
};

} // namespace

TEST(Sha256, KnownVectorsAndPythonsHashlibAgree) {
    // FIPS 180-4's examples and the usual long ones.
    EXPECT_EQ(hexOf(online::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexOf(online::sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexOf(online::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    online::Sha256 million;
    for (int i = 0; i < 1000; ++i)
        million.update(std::string(1000, 'a'));
    EXPECT_EQ(hexOf(million.finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Every length around the block and padding edges, against hashlib.
    testutil::TempDir dir;
    std::string ours;
    for (int n = 0; n <= 200; ++n) {
        std::string m;
        for (int i = 0; i < n; ++i)
            m += char((i * 7 + n) % 256);
        ours += hexOf(online::sha256(m)) + "\n";
    }
    std::string theirs;
    ASSERT_EQ(testutil::runPython(dir,
                                  "import hashlib\n"
                                  "for n in range(201):\n"
                                  "    m = bytes((i * 7 + n) % 256 for i in range(n))\n"
                                  "    print(hashlib.sha256(m).hexdigest())\n",
                                  "", &theirs),
              0);
    EXPECT_EQ(ours, theirs);
}

TEST(ProofOfWork, FindsANonceHashlibAcceptsAndStopsOnCancel) {
    const auto easy = online::targetOf("00ff" + std::string(60, 'f'));
    ASSERT_TRUE(easy);
    EXPECT_FALSE(online::targetOf("00ff"));
    EXPECT_FALSE(online::targetOf("zz" + std::string(62, 'f')));
    std::atomic<bool> cancel{false};
    uint64_t told = 0;
    const auto nonce =
        online::solve("a1b2c3", *easy, cancel, [&](uint64_t tried) { told = tried; });
    ASSERT_TRUE(nonce);
    EXPECT_TRUE(online::solves("a1b2c3", *nonce, *easy));
    EXPECT_NEAR(online::expectedHashes(*easy), 256, 1);
    // The first nonce that solves it, counted in decimal as hashlib counts
    // (past 9, 99, 999: the digits carry).
    testutil::TempDir dir;
    std::string first;
    testutil::runPython(
        dir,
        "import hashlib, itertools\n"
        "t = bytes.fromhex('00ff' + 'f' * 60)\n"
        "print(next(n for n in itertools.count()\n"
        "           if hashlib.sha256(b'a1b2c3' + str(n).encode()).digest() <= t))\n",
        "", &first);
    EXPECT_EQ(*nonce + "\n", first);
    EXPECT_GT(std::stoi(first), 99);
    // A target no one reaches: only the cancel ends it, at once.
    const auto impossible = online::targetOf(std::string(64, '0'));
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(online::solve("x", *impossible, cancel, [&](uint64_t t) { told = t; }));
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_GT(told, 0u); // progress came while it ran
}

TEST(Json, ReadsUntrustedTextOrRefusesIt) {
    using online::json::parse;
    const auto v = parse(R"( {"a": [1, -2.5e1, true, null, "x\"\u00e9\ud83c\udfb5"], "b": {}} )");
    const auto& items = *v.member("a")->array();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(*items[1].number(), -25);
    EXPECT_TRUE(*items[2].boolean());
    EXPECT_TRUE(items[3].isNull());
    EXPECT_EQ(*items[4].string(), "x\"\xC3\xA9\xF0\x9F\x8E\xB5");
    EXPECT_EQ(v.member("zz"), nullptr);
    EXPECT_EQ(v.member("a")->string(), nullptr); // a list is no text
    // Bad bytes and lone surrogates come out as U+FFFD: the text is valid.
    EXPECT_EQ(*parse("\"a\xFF\xC0\xAF\"").string(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(*parse(R"("\ud800x\udc00")").string(), "\xEF\xBF\xBDx\xEF\xBF\xBD");

    const std::string deep(10000, '[');
    for (const std::string& bad :
         {std::string(""), std::string("{"), std::string("[1,]"), std::string("{\"a\" 1}"),
          std::string("\"open"), std::string("\"tab\there\""), std::string("\"\\q\""),
          std::string("\"\\u12\""), std::string("01x"), std::string("[1] 2"), std::string("nul"),
          std::string("-"), std::string("1e"), deep})
        EXPECT_THROW(parse(bad), online::json::ParseError) << bad.substr(0, 20);

    // What we write, the reader (and the record parser) reads back.
    const std::string text = "quote\" back\\ line\n tab\t ctl\x01 é";
    EXPECT_EQ(*parse(online::json::quoted(text)).string(), text);
    EXPECT_EQ(online::json::quoted("a\xFF"), "\"a\xEF\xBF\xBD\"");
}

TEST(Lrclib, TheTrackIsKnownByItsTagsElseItsFileName) {
    testutil::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        online::TrackQuery want;
    } cases[] = {
        {"x.mp3",
         id3v2(textFrame("TIT2", "Lua Cheia") + textFrame("TPE1", "Banda Azul") +
               textFrame("TALB", "Noites")) +
             audio() + id3v1("Velho", "Outro", "Disco"),
         {"Lua Cheia", "Banda Azul", "Noites", 4000}},
        {"y.mp3", audio() + id3v1("Chuva", "Rio Claro", ""), {"Chuva", "Rio Claro", "", 4000}},
        // A title in the tag and the artist only in the trailer.
        {"z.mp3",
         id3v2(textFrame("TIT2", "Vento")) + audio() + id3v1("", "Rio Claro", ""),
         {"Vento", "Rio Claro", "", 4000}},
        {"Banda Azul - Lua Cheia.mp3", audio(), {"Lua Cheia", "Banda Azul", "", 4000}},
        {"Sem Artista.mp3", audio(), {"Sem Artista", "", "", 4000}},
    };
    for (const Case& c : cases) {
        testutil::writeAll(dir.file(c.name), c.bytes);
        const online::TrackQuery q = online::readTrackOnDisk(dir.file(c.name)).query;
        EXPECT_EQ(q.title, c.want.title) << c.name;
        EXPECT_EQ(q.artist, c.want.artist) << c.name;
        EXPECT_EQ(q.album, c.want.album) << c.name;
        EXPECT_NEAR(double(q.lengthMs), double(c.want.lengthMs), 1000) << c.name;
    }
}

TEST(Lrclib, FindsByTagsByFileNameAndRanksASearch) {
    testutil::LrclibServer server(kRecords);
    std::atomic<bool> cancel{false};
    online::LrclibClient client(online::curlTransport(), server.url() + "/", cancel);

    // The server's own match, with the album and the length it was given.
    const auto got = client.get({"Lua Cheia", "Banda Azul", "Noites", 4000});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, 1);
    EXPECT_EQ(got->albumName, "Noites");
    EXPECT_FALSE(client.get({"Lua Cheia", "Banda Azul", "", 60000})); // far in length: 404

    // Several results: the synced one first, then by the length difference.
    const auto found = online::ranked(client.search({"Mar", "Onda", "", -1}), 4000);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].id, 6); // synced, 0.5 s away
    EXPECT_EQ(found[1].id, 4); // synced, 196 s away
    EXPECT_EQ(found[2].id, 5); // plain
    EXPECT_EQ(online::lengthDifferenceMs(found[0], 4000), 500);
    EXPECT_EQ(client.searchText("rio claro").size(), 2u);

    // What the fetch command takes for each kind of track.
    using M = online::Match;
    EXPECT_EQ(online::bestMatch(client, {"Lua Cheia", "Banda Azul", "Noites", 4000}).kind,
              M::Synced);
    EXPECT_EQ(online::bestMatch(client, {"Lua Cheia", "", "", 4000}).kind, M::Synced); // searched
    EXPECT_EQ(online::bestMatch(client, {"Chuva", "Rio Claro", "", 4000}).kind, M::PlainOnly);
    EXPECT_EQ(online::bestMatch(client, {"Vento", "Rio Claro", "", 4000}).kind, M::Instrumental);
    const M mar = online::bestMatch(client, {"Mar", "Onda", "", 4000});
    EXPECT_EQ(mar.kind, M::Synced);
    EXPECT_EQ(mar.record.id, 6); // the synced one 196 s away is not this track
    EXPECT_EQ(online::bestMatch(client, {"Nada", "Ninguem", "", 4000}).kind, M::NotFound);

    // Every request says who asks; one at a time, in order.
    const auto log = requests(server);
    ASSERT_GT(log.array()->size(), 5u);
    for (const auto& r : *log.array())
        EXPECT_EQ(*r.member("headers")->member("User-Agent")->string(),
                  "Cantolux/" CANTOLUX_VERSION " (https://cantolux.example/)");

    // A synced record as lines with their precise times and word times.
    const auto sheet = online::sheetOfRecord(*got, true);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->size(), 2u);
    EXPECT_EQ(lyrics::lineTime((*sheet)[0]), 1250);
    EXPECT_EQ(lyrics::lineTime((*sheet)[1]), 2500);
    EXPECT_EQ(lyrics::wordTimes((*sheet)[1]), (std::vector<int64_t>{2500, 3100}));
    const auto plain = online::sheetOfRecord(found[2], false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(lyrics::sheetTexts(*plain), std::vector<std::string>{"Perto"});
}

// Every bad answer ends the request with its own clear message, and the
// tool's fetch leaves the file as it was.
TEST(Lrclib, EveryBadAnswerGivesAClearMessageAndChangesNothing) {
    testutil::LrclibServer server(kRecords);
    testutil::TempDir dir;
    PrivateSettings settings;
    const std::string mp3 = dir.file("Banda Azul - Lua Cheia.mp3");
    testutil::writeAll(mp3, audio());
    online::ClientLimits quick;
    quick.totalTimeoutMs = 1500;
    struct Case {
        const char* mode;
        K kind;
        const char* says;
    } cases[] = {
        {"503", K::Busy, "busy (503)"},
        {"malformed", K::BadAnswer, "cannot be read"},
        {"huge", K::TooLarge, "larger than 4 MB"},
        {"stall", K::TimedOut, "did not answer in time"},
        {"wrongtype", K::BadAnswer, "not JSON (it says text/html; charset=utf-8)"},
        {"500", K::Refused, "HTTP 500: Something <b>broke</b>"},
        {"redirect", K::Unreachable, "another scheme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        server.fault(c.mode);
        std::atomic<bool> cancel{false};
        online::LrclibClient client(online::curlTransport(), server.url(), cancel, quick);
        const auto start = std::chrono::steady_clock::now();
        try {
            client.get({"Lua Cheia", "Banda Azul", "", 4000});
            ADD_FAILURE() << "no error";
        } catch (const OnlineError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        if (std::string(c.mode) != "stall") { // the tool waits the whole 30 s for that one
            const Result r = tool({"fetch", "--server", server.url(), mp3});
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(mp3), std::string::npos) << r.err;
            EXPECT_TRUE(testutil::readAll(mp3) == audio());
        }
    }
    // 503 three times, 1 s apart: three requests and no more.
    server.fault("none");
    const size_t before = requests(server).array()->size();
    server.fault("503");
    std::atomic<bool> cancel{false};
    online::LrclibClient client(online::curlTransport(), server.url(), cancel, quick);
    EXPECT_THROW(client.search({"Mar", "", "", -1}), OnlineError);
    EXPECT_EQ(requests(server).array()->size() - before, 3u);
    // Two 503s, then the answer: taken after the waits it asked for.
    server.fault("503", 2, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.search({"Mar", "", "", -1}).size(), 3u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    // 404 for a get is "nothing", and a wait longer than we wait is no wait.
    server.fault("404", 1);
    EXPECT_FALSE(client.get({"Lua Cheia", "Banda Azul", "", 4000}));
    server.fault("503", 1, 3600);
    try {
        client.get({"Lua Cheia", "Banda Azul", "", 4000});
        ADD_FAILURE() << "no error";
    } catch (const OnlineError& e) {
        EXPECT_EQ(e.kind(), K::Busy);
    }
    // Addresses that are no server's are refused before anything is sent.
    for (const char* bad : {"ftp://127.0.0.1", "file:///etc", "https://", "lrclib.net",
                            "http://a b", "https://x/?q=1"})
        EXPECT_THROW(online::LrclibClient(online::curlTransport(), bad, cancel), OnlineError)
            << bad;
}

TEST(Lrclib, CancelStopsAStalledRequestAndARetryWait) {
    testutil::LrclibServer server(kRecords);
    for (const char* mode : {"stall", "503"}) {
        SCOPED_TRACE(mode);
        server.fault(mode, -1, 20);
        std::atomic<bool> cancel{false};
        online::LrclibClient client(online::curlTransport(), server.url(), cancel);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            cancel = true;
        });
        const auto start = std::chrono::steady_clock::now();
        try {
            client.search({"Mar", "", "", -1});
            ADD_FAILURE() << "no error";
        } catch (const OnlineError& e) {
            EXPECT_EQ(e.kind(), K::Cancelled) << e.what();
        }
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
}

TEST(Lrclib, HttpsIsVerified) {
    testutil::LrclibServer server(kRecords, true);
    ASSERT_EQ(server.url().rfind("https://", 0), 0u);
    std::atomic<bool> cancel{false};
    online::LrclibClient client(online::curlTransport(), server.url(), cancel);
    try {
        client.search({"Mar", "", "", -1});
        ADD_FAILURE() << "a self-signed certificate was taken";
    } catch (const OnlineError& e) {
        EXPECT_EQ(e.kind(), K::Unreachable) << e.what();
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
    EXPECT_EQ(requests(server).array()->size(), 0u); // nothing reached the server
}

TEST(LyricsToolOnline, PublishShowsWhatIsSentAsksAndSolvesTheChallenge) {
    testutil::LrclibServer server(kRecords);
    testutil::TempDir dir;
    PrivateSettings settings;
    const std::string mp3 = dir.file("song.mp3");
    testutil::writeAll(mp3, id3v2(textFrame("TIT2", "Nova \"Cancao\"") + textFrame("TPE1", "Eu") +
                                  textFrame("TALB", "Casa")) +
                                audio());
    id3::TJvID3v2 tag;
    lyrics::writeLyrics(tag, mp3,
                        {{"ar: Eu"},
                         {"00:01 = Primeira linha", 1234},
                         {"00:02 = blank", 2000},
                         {"00:03 = Segunda", 3005, {{"Segunda", 3005}}},
                         {"sem tempo"}},
                        false);
    const std::string before = testutil::readAll(mp3);

    // Answered no: nothing at all is sent.
    Result r = tool({"publish", "--server", server.url(), mp3}, "n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[00:01.23] Primeira linha\n[00:02.00]\n[00:03.01] Segunda"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Nothing was sent."), std::string::npos);
    EXPECT_EQ(requests(server).array()->size(), 0u);

    r = tool({"publish", "--server", server.url(), mp3}, "yes\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Published."), std::string::npos);
    const auto published = online::json::parse(server.published());
    ASSERT_EQ(published.array()->size(), 1u);
    const auto& p = (*published.array())[0];
    EXPECT_EQ(*p.member("trackName")->string(), "Nova \"Cancao\"");
    EXPECT_EQ(*p.member("artistName")->string(), "Eu");
    EXPECT_EQ(*p.member("albumName")->string(), "Casa");
    EXPECT_NEAR(*p.member("duration")->number(), 4, 1);
    EXPECT_EQ(*p.member("syncedLyrics")->string(),
              "[00:01.23] Primeira linha\n[00:02.00]\n[00:03.01] Segunda");
    EXPECT_EQ(*p.member("plainLyrics")->string(), "Primeira linha\n\nSegunda");
    // The token went with the challenge's prefix; the file was not touched.
    const auto log = requests(server);
    ASSERT_EQ(log.array()->size(), 2u);
    EXPECT_EQ(*(*log.array())[0].member("path")->string(), "/api/request-challenge");
    EXPECT_EQ(*(*log.array())[1].member("path")->string(), "/api/publish");
    EXPECT_TRUE(testutil::readAll(mp3) == before);

    // With --yes no question is asked; a token the server refuses is said.
    server.target(std::string(64, 'f')); // any nonce will do
    r = tool({"publish", "--yes", "--server", server.url(), mp3});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("[y/N]"), std::string::npos);
    server.fault("expired");
    r = tool({"publish", "--yes", "--server", server.url(), mp3});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the server refused the request (HTTP 400: The provided publish token "
                         "is incorrect)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(online::json::parse(server.published()).array()->size(), 2u);
    server.fault("none");

    // Untimed lyrics are not published, and nothing is sent.
    const std::string plain = dir.file("Eu - Outra.mp3");
    testutil::writeAll(plain, audio());
    lyrics::writeLyrics(tag, plain, {{"so palavras"}}, false);
    const size_t sent = requests(server).array()->size();
    r = tool({"publish", "--yes", "--server", server.url(), plain});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no timed lyrics"), std::string::npos) << r.err;
    EXPECT_EQ(requests(server).array()->size(), sent);
}

// A library: tagged, untagged and already synced files, found synced, plain
// only, instrumental and not found, and a file that is no MP3.
TEST(LyricsToolOnline, FetchAllFillsAFolderRowByRow) {
    testutil::LrclibServer server(kRecords);
    testutil::TempDir dir;
    PrivateSettings settings;
    const std::string root = dir.file("Music");
    fs::create_directories(root + "/sub");
    auto put = [&](const std::string& name, const std::string& bytes) {
        testutil::writeAll(root + "/" + name, bytes);
        return root + "/" + name;
    };
    const std::string tagged = put(
        "a.mp3", id3v2(textFrame("TIT2", "Lua Cheia") + textFrame("TPE1", "Banda Azul")) + audio());
    const std::string named = put("sub/Onda - Mar.mp3", audio());
    const std::string plain = put("c.mp3", audio() + id3v1("Chuva", "Rio Claro", ""));
    const std::string instrumental = put("d.mp3", audio() + id3v1("Vento", "Rio Claro", ""));
    const std::string unknown = put("e.mp3", audio());
    const std::string synced = put("f.mp3", audio());
    id3::TJvID3v2 tag;
    lyrics::writeLyrics(tag, synced, {{"00:01 = Minha", 1000}}, false);
    const std::string broken = put("g.mp3", audio() + id3v1("Falha", "Rio Claro", ""));
    std::map<std::string, std::string> before;
    for (const auto& f : {plain, instrumental, unknown, synced, broken})
        before[f] = testutil::readAll(f);

    Result r = tool({"fetch", "--all", root, "--server", server.url()});
    EXPECT_EQ(r.status, 1); // the broken file failed
    for (const auto& [file, row] :
         std::vector<std::pair<std::string, std::string>>{{tagged, ": found synced\n"},
                                                          {named, ": found synced\n"},
                                                          {plain, ": plain only\n"},
                                                          {instrumental, ": instrumental\n"},
                                                          {unknown, ": not found\n"},
                                                          {synced, ": already synced, skipped\n"},
                                                          {broken, ": failed: "}})
        EXPECT_NE(r.out.find(file + row), std::string::npos) << file << "\n" << r.out;
    EXPECT_NE(r.out.find("7 MP3 files: 2 found synced, 1 plain only, 1 instrumental, 1 not "
                         "found, 1 failed, 1 already synced."),
              std::string::npos)
        << r.out;
    // The found ones hold the lyrics with their times, the audio untouched.
    const auto sheet = lyricsOf(tagged);
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(lyrics::lineTime(sheet[0]), 1250);
    EXPECT_EQ(lyrics::lineTime(lyricsOf(named)[0]), 500);
    for (const auto& [file, bytes] : before)
        EXPECT_TRUE(testutil::readAll(file) == bytes) << file;

    // One file: the plain words are shown, not embedded.
    r = tool({"fetch", "--server", server.url(), plain});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("plain only"), std::string::npos);
    EXPECT_NE(r.out.find("So palavras\n\nSem tempo"), std::string::npos) << r.out;
    EXPECT_TRUE(testutil::readAll(plain) == before[plain]);

    // Turned off in the settings: nothing is asked of any server.
    const size_t sent = requests(server).array()->size();
    testutil::writeAll(settings.dir.file("Cantolux.conf"),
                       "[Online]\ndisabled=true\nserver=" + server.url() + "\n");
    r = tool({"fetch", "--all", root});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("turned off"), std::string::npos);
    // The server of the settings is the one asked when no --server is given.
    testutil::writeAll(settings.dir.file("Cantolux.conf"),
                       "[Online]\ndisabled=false\nserver=" + server.url() + "\n");
    EXPECT_EQ(requests(server).array()->size(), sent);
    r = tool({"fetch", unknown});
    EXPECT_NE(r.out.find("not found"), std::string::npos) << r.err;
    EXPECT_GT(requests(server).array()->size(), sent);
}

// The built tool killed at many moments of a fetch over a folder: every MP3
// is as it was or holds its lyrics, and a second run does the rest.
TEST(LyricsToolOnline, KilledInTheMiddleOfAFetchLeavesEveryFileWhole) {
    testutil::LrclibServer server(kRecords);
    testutil::TempDir dir;
    PrivateSettings settings;
    const std::string original =
        id3v2(textFrame("TIT2", "Lua Cheia") + textFrame("TPE1", "Banda Azul")) + audio();
    const int kFiles = 30;
    for (int delayMs : {50, 150, 300, 600}) {
        const std::string root = dir.file("batch" + std::to_string(delayMs));
        fs::create_directories(root);
        for (int i = 0; i < kFiles; ++i)
            testutil::writeAll(root + "/" + std::to_string(i) + ".mp3", original);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(CANTOLUX_LYRICS_TOOL, "cantolux-lyrics", "fetch", "--all", root.c_str(),
                  "--server", server.url().c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        int done = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string mp3 = root + "/" + std::to_string(i) + ".mp3";
            const std::string now = testutil::readAll(mp3);
            if (now == original) continue;
            ++done;
            EXPECT_TRUE(now.substr(now.size() - audio().size()) == audio()) << mp3;
            EXPECT_EQ(lyricsOf(mp3).size(), 2u) << mp3;
        }
        // The second run skips what the first did and does the rest.
        const Result r = tool({"fetch", "--all", root, "--server", server.url()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::to_string(done) + " already synced."), std::string::npos)
            << r.out;
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(lyricsOf(root + "/" + std::to_string(i) + ".mp3").size(), 2u);
    }
}
