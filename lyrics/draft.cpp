#include "lyrics/draft.h"

#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/textcodec.h"

#include <charconv>

namespace lyrics {
namespace {

constexpr std::string_view kMagic = "cantolux-draft 1";
constexpr std::string_view kTrack = "track ";
// A draft is what one person typed: anything much larger is not ours.
constexpr uint64_t kMaxDraftBytes = 64u << 20;

// A file name may hold a line break; the draft's lines must not.
std::string escaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescaped(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

} // namespace

// One header line, the track, then one line per sheet line: its precise
// time in ms (-1 for none), then for a line with word times ";" and the
// time of each of its words (-1 for none), a tab, its text; line breaks and
// backslashes in the texts are escaped.
std::string encodeDraft(const Draft& draft) {
    std::string out;
    out.append(kMagic).append("\n").append(kTrack).append(escaped(draft.track)).append("\n");
    for (const SheetLine& line : draft.sheet) {
        out.append(std::to_string(line.ms));
        if (!fittingWords(line).empty())
            for (const int64_t t : wordTimes(line))
                out.append(";").append(std::to_string(t));
        out.append("\t").append(escaped(line.text)).append("\n");
    }
    return out;
}

std::optional<Draft> decodeDraft(std::string_view text) {
    const std::vector<std::string> lines = text::splitLines(text);
    if (lines.size() < 2 || lines[0] != kMagic || lines[1].rfind(kTrack, 0) != 0) return {};
    Draft d;
    d.track = unescaped(std::string_view(lines[1]).substr(kTrack.size()));
    if (d.track.empty()) return {};
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const size_t tab = l.find('\t');
        if (tab == std::string::npos) return {};
        SheetLine line;
        std::vector<int64_t> times;
        for (const char* at = l.data(); at < l.data() + tab;) {
            int64_t v = 0;
            const auto [end, err] = std::from_chars(at, l.data() + tab, v);
            if (err != std::errc() || v < -1 || (*end != ';' && end != l.data() + tab)) return {};
            times.push_back(v);
            at = end + (*end == ';' ? 1 : 0);
        }
        if (times.empty()) return {};
        line.ms = times.front();
        line.text = unescaped(std::string_view(l).substr(tab + 1));
        const std::vector<std::string> words = lineWords(line.text);
        for (size_t k = 1; k < times.size() && k - 1 < words.size(); ++k)
            if (times[k] >= 0) line.words.push_back({words[k - 1], times[k]});
        d.sheet.push_back(std::move(line));
    }
    return d;
}

std::string draftFile() {
    const std::string folder = paths::userDataFolder();
    return folder.empty() ? std::string() : folder + "unsaved-lyrics.txt";
}

void saveDraft(const Draft& draft) {
    const std::string file = draftFile();
    if (file.empty())
        throw fileio::FileError(fileio::FileError::Action::Create, "~/.local/share/cantolux",
                                ENOENT);
    fileio::writeFileReplacing(file, encodeDraft(draft));
}

std::optional<Draft> readDraft() {
    const std::string file = draftFile();
    if (file.empty()) return {};
    const auto text = fileio::readFile(file, kMaxDraftBytes);
    if (!text) return {};
    return decodeDraft(*text);
}

void removeDraft() {
    if (const std::string file = draftFile(); !file.empty()) fileio::removeIfExists(file);
}

} // namespace lyrics
