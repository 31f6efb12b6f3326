// Between the server's records and our timed sheets: a record as the lines
// the editor takes, the best record for a track, and a timed sheet as what
// a publication sends.
#pragma once

#include "lyrics/timeline.h"
#include "online/lrclib.h"

#include <optional>
#include <string>

namespace online {

// A record's lyrics as a sheet: the synced LRC with its line and word times
// (`synced`), or the plain words untimed, ready to be timed. Empty for an
// instrumental record or one without those lyrics; a synced text without
// one usable time gives nothing either.
std::optional<lyrics::TimedSheet> sheetOfRecord(const Record& record, bool synced);

// A record's length is near enough the track's within this (the server's
// own match allows about 2 s).
constexpr int64_t kLengthToleranceMs = 3000;

struct Match {
    enum Kind { Synced, PlainOnly, Instrumental, NotFound };
    Kind kind = NotFound;
    Record record;
};

// What the fetch command takes for a track: the server's own match, else
// the closest synced record of a search by title and artist, else a plain
// or instrumental one. One request at a time; records whose length is far
// from the track's are not taken.
Match bestMatch(LrclibClient& client, const TrackQuery& track);

// The sheet as a publication: its timed lines as LRC ("[mm:ss.xx] words",
// a "blank" as an empty line; LF between lines), their words as the plain
// lyrics (a "blank" parts stanzas), the track's fields and its length.
Publication publicationOf(const lyrics::TimedSheet& sheet, const TrackQuery& track);

} // namespace online
