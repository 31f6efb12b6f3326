/*
 * Turns server records into sheets and a sheet into a publication, and picks the record that suits
 * a track. sheetOfRecord() is both the conversion and the test of whether lyrics are usable, and
 * bestMatch() relies on it for that test. bestMatch() asks for the server's exact match first and
 * searches only when that brings no usable synced text, so timed lyrics from either source win
 * over untimed ones.
 */
#include "online/foundlyrics.h"

#include "lyrics/lrc.h"
#include "online/trackidentity.h"
#include "platform/textcodec.h"

#include <cstdio>

namespace online {

std::optional<lyrics::TimedSheet> sheetOfRecord(const Record& record, bool synced) {
    if (synced) {
        if (record.syncedLyrics.empty()) return std::nullopt;
        lyrics::LrcImport lrc = lyrics::importLrc(record.syncedLyrics);
        if (lrc.tooLarge || !isTimed(lrc.sheet)) return std::nullopt;
        return std::move(lrc.sheet);
    }
    if (record.plainLyrics.empty() || record.plainLyrics.size() > lyrics::kMaxSheetBytes)
        return std::nullopt;
    std::vector<std::string> lines = text::splitLines(record.plainLyrics);
    if (lines.size() > lyrics::kMaxSheetLines) return std::nullopt;
    for (std::string& l : lines)
        l = text::trim(l, " \t\r");
    // Empty lines at the end are dropped while those between stanzas stay; a text of nothing but
    // blanks ends up as no sheet.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.empty()) return std::nullopt;
    return lyrics::plainSheet(lines);
}

Match bestMatch(LrclibClient& client, const TrackQuery& track) {
    if (track.title.empty()) return {};
    // A search is loose (words, parts of words): only a record of the same
    // title (and artist, where the track names one) near in length is taken.
    auto same = [](const std::string& a, const std::string& b) {
        return text::foldCase(text::trim(a)) == text::foldCase(text::trim(b));
    };
    // A record whose length difference is unknown passes on its names alone; otherwise 3000 ms
    // still passes and 3001 does not.
    auto near = [&](const Record& r) {
        const auto d = lengthDifferenceMs(r, track.lengthMs);
        return (!d || std::llabs(*d) <= kLengthToleranceMs) && same(r.trackName, track.title) &&
               (track.artist.empty() || same(r.artistName, track.artist));
    };
    std::optional<Record> got;
    // The server's exact match needs an artist.
    if (!track.artist.empty()) got = client.get(track);
    if (got && got->synced() && sheetOfRecord(*got, true)) return {Match::Synced, *got};
    TrackQuery wide = track;
    wide.album.clear(); // albums are named in many ways
    std::vector<Record> found = ranked(client.search(wide), track.lengthMs);
    for (const Record& r : found)
        if (near(r) && sheetOfRecord(r, true)) return {Match::Synced, r};
    // From here on no usable synced text was found, so the exact match is preferred to the search
    // results in each of its two forms.
    if (got && got->instrumental && !got->synced()) return {Match::Instrumental, *got};
    if (got && sheetOfRecord(*got, false)) return {Match::PlainOnly, *got};
    for (const Record& r : found)
        if (near(r) && r.instrumental) return {Match::Instrumental, r};
    for (const Record& r : found)
        if (near(r) && sheetOfRecord(r, false)) return {Match::PlainOnly, r};
    return {};
}

namespace {

std::string lrcTime(int64_t ms) {
    // Rounding comes before the split so that it carries over: 61,995 ms gives 6200 hundredths and
    // "[01:02.00]". Minutes are not wrapped into hours.
    const int64_t cs = (ms + 5) / 10;
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02lld:%02lld.%02lld]", static_cast<long long>(cs / 6000),
                  static_cast<long long>(cs / 100 % 60), static_cast<long long>(cs % 100));
    return buf;
}

} // namespace

Publication publicationOf(const lyrics::TimedSheet& sheet, const TrackQuery& track) {
    Publication p;
    p.trackName = track.title;
    p.artistName = track.artist;
    p.albumName = track.album;
    p.durationSeconds = track.lengthMs > 0 ? double(track.lengthMs) / 1000 : 0;
    // A break is only remembered here and written before the next words, so blanks at the start,
    // at the end or in a row add no extra empty lines.
    bool stanzaBreak = false;
    for (const lyrics::SheetLine& line : sheet) {
        const int64_t ms = lyrics::lineTime(line);
        // Lines without a time are left out of both texts.
        if (ms < 0) continue;
        std::string words = lyrics::stampedWords(line.text);
        const bool blank = words == "blank";
        if (blank) words.clear();
        p.syncedLyrics += lrcTime(ms) + (words.empty() ? "" : " " + words) + "\n";
        if (blank || words.empty()) {
            stanzaBreak = !p.plainLyrics.empty();
            continue;
        }
        if (stanzaBreak) p.plainLyrics += "\n";
        stanzaBreak = false;
        p.plainLyrics += words + "\n";
    }
    if (!p.syncedLyrics.empty()) p.syncedLyrics.pop_back();
    if (!p.plainLyrics.empty()) p.plainLyrics.pop_back();
    return p;
}

} // namespace online
