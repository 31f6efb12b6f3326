/*
 * Reads and edits INI files along two separate paths. The read functions go through load(), which
 * hands out a parsed IniDocument from a cache shared under one mutex and parses again once the
 * file's stamp has changed. writeString and eraseSection work on the file's raw lines instead, so
 * comments, blank lines and unknown text survive an edit. Both paths find headers and keys with
 * the same two helpers, sectionName and keyOf, so a write changes the very entry that a read would
 * return.
 */
#include "platform/profile.h"

#include "platform/fileio.h"
#include "platform/textcodec.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace profile {
namespace {

// A section header: "[name]" after leading blanks; the name ends at "]" or at
// the end of the line.
bool sectionName(std::string_view line, std::string& name) {
    std::string t = text::trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    // With "[ab]" the bracket is at 3, so two characters are taken from 1; an unclosed "[ab" takes
    // all that follows.
    name = text::trim(
        std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Splits at the first "=", so "a=b=c" has the key "a". A header such as "[a=b]" would pass too,
// which is why callers must rule out headers first.
bool keyOf(std::string_view line, std::string& key) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = text::trim(line.substr(0, eq));
    return true;
}

// Trims before looking for quotes and strips one pair only, so blanks inside the quotes are kept.
// A lone quote character stays, as it has no partner.
std::string cleanValue(std::string_view raw) {
    std::string v = text::trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return text::truncateChars(v, kMaxValueChars);
}

// A parsed file with the stamp it had on disk. The inode tells a replaced file from the old one
// even when size and time agree.
struct CacheEntry {
    struct timespec mtime {};
    off_t size = -1;
    ino_t inode = 0;
    std::shared_ptr<const IniDocument> doc;
};

// Guards g_cache; load() holds it through reading and parsing as well.
std::mutex g_cacheMutex;
std::map<std::string, CacheEntry> g_cache;

// Null when the path is empty, is not a regular file or cannot be read. The stamp is taken before
// the read: if the file changes in between, the entry carries the older stamp and the next call
// parses again. Callers share ownership, so a document outlives its removal from the cache.
std::shared_ptr<const IniDocument> load(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::lock_guard lock(g_cacheMutex);
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second.size == st.st_size && it->second.inode == st.st_ino &&
        it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
        it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return it->second.doc;
    auto data = fileio::readFile(path);
    if (!data) return nullptr;
    auto doc = std::make_shared<const IniDocument>(IniDocument::parse(text::decode8bit(*data)));
    // A plain bound instead of an eviction order: a new parse that finds 65 entries drops them all
    // and starts over.
    if (g_cache.size() > 64) g_cache.clear();
    g_cache[path] = CacheEntry{st.st_mtim, st.st_size, st.st_ino, doc};
    return doc;
}

void forget(const std::string& path) {
    std::lock_guard lock(g_cacheMutex);
    g_cache.erase(path);
}

std::vector<std::string> fileLines(const std::string& path) {
    auto data = fileio::readFile(path);
    if (!data) return {};
    return text::splitLines(text::decode8bit(*data));
}

// Ends every line with CR LF, whatever the file used before. A failed write raises from here
// through writeString and eraseSection.
void storeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    forget(path);
    fileio::writeFileReplacing(path, out);
}

// Index of the first header line of `section`, or npos.
size_t findSectionLine(const std::vector<std::string>& lines, std::string_view section) {
    std::string name;
    std::string wanted = text::foldCase(section);
    for (size_t i = 0; i < lines.size(); ++i)
        if (sectionName(lines[i], name) && text::foldCase(name) == wanted) return i;
    return std::string::npos;
}

// One past the section's last line: the next header or the end of the file. Headers at 0 and 3
// give 3 for the first section.
size_t sectionEnd(const std::vector<std::string>& lines, size_t header) {
    std::string name;
    size_t i = header + 1;
    while (i < lines.size() && !sectionName(lines[i], name))
        ++i;
    return i;
}

} // namespace

bool isSectionLine(std::string_view line) {
    std::string name;
    return sectionName(line, name);
}

bool entryOf(std::string_view line, std::string& key, std::string& value) {
    if (!keyOf(line, key)) return false;
    value = cleanValue(line.substr(line.find('=') + 1));
    return true;
}

// Lines before the first header, and lines without "=", are dropped.
IniDocument IniDocument::parse(std::string_view textData) {
    IniDocument doc;
    Section* current = nullptr;
    std::string name, key;
    for (const std::string& line : text::splitLines(textData)) {
        if (sectionName(line, name)) {
            doc.m_sections.push_back(Section{name, {}, {}});
            // Taken anew after each push_back, which may move the sections and leave an older
            // pointer dangling.
            current = &doc.m_sections.back();
            continue;
        }
        if (!current || !keyOf(line, key)) continue;
        size_t eq = line.find('=');
        current->entries.emplace_back(key, line.substr(eq + 1));
        // emplace keeps an index already there, so "A=1" then "a=2" leaves the key at entry 0,
        // while both stay in entries and are counted by keyCount.
        current->firstByKey.emplace(text::foldCase(key), current->entries.size() - 1);
    }
    return doc;
}

// Later sections of the same name are never reached. The pointer is valid only while the document
// lives.
const IniDocument::Section* IniDocument::find(std::string_view section) const {
    std::string wanted = text::foldCase(section);
    for (const auto& s : m_sections)
        if (text::foldCase(s.name) == wanted) return &s;
    return nullptr;
}

std::string IniDocument::value(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
    const Section* s = find(section);
    if (!s) return std::string(fallback);
    auto it = s->firstByKey.find(text::foldCase(text::trim(key)));
    if (it == s->firstByKey.end()) return std::string(fallback);
    // Values are stored raw and cleaned only here, on each lookup.
    return cleanValue(s->entries[it->second].second);
}

bool IniDocument::hasSection(std::string_view section) const {
    return find(section) != nullptr;
}

int IniDocument::keyCount(std::string_view section) const {
    const Section* s = find(section);
    return s ? static_cast<int>(s->entries.size()) : 0;
}

std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view fallback) {
    auto doc = load(path);
    if (!doc) return text::truncateChars(fallback, kMaxValueChars);
    return doc->value(section, key, fallback);
}

// The whole value must be a decimal number: "12" gives 12, while "12px" and an empty value give
// the fallback.
int readInt(const std::string& path, std::string_view section, std::string_view key, int fallback) {
    std::string v = readString(path, section, key, "");
    if (v.empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (end == v.c_str() || *end != '\0') return fallback;
    return static_cast<int>(n);
}

void writeString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value) {
    std::vector<std::string> lines = fileLines(path);
    std::string entry = std::string(key) + "=" + std::string(value);
    size_t header = findSectionLine(lines, section);
    if (header == std::string::npos) {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
        storeLines(path, lines);
        return;
    }
    size_t end = sectionEnd(lines, header);
    std::string wanted = text::foldCase(text::trim(key));
    std::string k;
    for (size_t i = header + 1; i < end; ++i) {
        if (keyOf(lines[i], k) && text::foldCase(k) == wanted) {
            // Replaces the whole line, so the key takes the caller's spelling and any blanks
            // around "=" go.
            lines[i] = entry;
            storeLines(path, lines);
            return;
        }
    }
    // Steps back over blank lines so the entry joins the others and the gap before the next header
    // stays. With the header at 0, "a=1" at 1, a blank at 2 and the next header at 3, it goes in
    // at 2.
    size_t insertAt = end;
    while (insertAt > header + 1 && text::trim(lines[insertAt - 1]).empty())
        --insertAt;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    storeLines(path, lines);
}

void eraseSection(const std::string& path, std::string_view section) {
    std::vector<std::string> lines = fileLines(path);
    size_t header = findSectionLine(lines, section);
    // Nothing to remove, so the file is not rewritten.
    if (header == std::string::npos) return;
    size_t end = sectionEnd(lines, header);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    storeLines(path, lines);
}

// Zero stands for an unreadable file, a missing section and an empty one alike.
int countKeys(const std::string& path, std::string_view section) {
    auto doc = load(path);
    return doc ? doc->keyCount(section) : 0;
}

void clearCache() {
    std::lock_guard lock(g_cacheMutex);
    g_cache.clear();
}

} // namespace profile
