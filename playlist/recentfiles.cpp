/*
 * Keeps a bounded list of paths, newest in front, and builds the menu text for them. load and save
 * pass the whole list through the storage the caller hands in, so add and remove change memory
 * alone until save is called.
 */
#include "playlist/recentfiles.h"

#include "platform/fileio.h"
#include "platform/textcodec.h"

namespace playlist {

void RecentFiles::load(RecentStorage& storage) {
    m_entries.clear();
    for (auto& e : storage.load()) {
        if (e.empty() || m_entries.size() == kMaxEntries) break;
        m_entries.push_back(std::move(e));
    }
}

void RecentFiles::save(RecentStorage& storage) const {
    storage.save(m_entries);
}

int RecentFiles::indexOf(const std::string& path) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (text::equalsNoCase(m_entries[i], path)) return static_cast<int>(i);
    return -1;
}

void RecentFiles::add(const std::string& path) {
    if (text::trim(path, " \t\r\n").empty()) return;
    // Erasing the old entry first keeps a path from being listed twice; if its letter case
    // differs, the new spelling takes over.
    if (int at = indexOf(path); at >= 0) m_entries.erase(m_entries.begin() + at);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > kMaxEntries) m_entries.resize(kMaxEntries);
}

void RecentFiles::remove(size_t index) {
    if (index < m_entries.size()) m_entries.erase(m_entries.begin() + static_cast<long>(index));
}

std::string RecentFiles::caption(size_t index, const std::string& path) {
    std::string name;
    for (char c : fileio::fileNameOf(path)) {
        if (c == '&') name += '&';
        name += c;
    }
    // Index 8 gives "9", index 9 gives "A", and index 24, the last that kMaxEntries allows, gives
    // "P".
    std::string number = index < 9 ? std::to_string(index + 1)
                                   : std::string(1, static_cast<char>('A' + (index - 9)));
    return "&" + number + " " + name;
}

} // namespace playlist
