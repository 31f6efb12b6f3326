// Lyrics typed in the editor and not yet saved, kept on the disk so that a
// logout, a kill or a crash does not lose them: the next time their track is
// loaded the user can take them back.
#pragma once

#include "lyrics/timeline.h"

#include <optional>
#include <string>
#include <string_view>

namespace lyrics {

struct Draft {
    std::string track; // the full path of the track the lyrics are for
    TimedSheet sheet;
    bool operator==(const Draft&) const = default;
};

// The draft as its file holds it, and back; nothing for a text that is not one.
std::string encodeDraft(const Draft& draft);
std::optional<Draft> decodeDraft(std::string_view text);

// The draft file in the user's data folder; empty when the user has none.
std::string draftFile();
// Replaces the draft (written beside, synced and renamed). Raises
// fileio::FileError.
void saveDraft(const Draft& draft);
// The draft on the disk, if there is a readable one.
std::optional<Draft> readDraft();
void removeDraft();

} // namespace lyrics
