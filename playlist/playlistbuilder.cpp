/*
 * Edits playlist rows held as plain strings. Adding compares paths with those listed and appends;
 * removing and dropping change the order and then call renumber, which rewrites the numbers from
 * the positions. A drag is a run of dragOver calls, each fed the index the last one returned, and
 * drop closes it by putting the numbers right again.
 */
#include "playlist/playlistbuilder.h"

#include "platform/fileio.h"
#include "playlist/playlistfile.h"
#include "playlist/rowtext.h"

#include <unordered_set>

namespace playlist {

size_t PlaylistBuilder::addFiles(const std::vector<std::string>& paths,
                                 const std::function<void(size_t)>& step) {
    // The paths already listed; the chosen files themselves never repeat.
    std::unordered_set<std::string> listed;
    // Paths come from builderRow rather than a plain split, so a listed path that holds ";" is
    // still recognised.
    for (const auto& row : m_rows)
        listed.insert(builderRow(row).path);
    size_t added = 0;
    m_refused.clear();
    for (size_t a = 0; a < paths.size(); ++a) {
        const std::string& path = paths[a];
        if (listed.count(path)) continue;
        // A line break would split the row in the playlist file.
        if (path.find_first_of("\r\n") != std::string::npos) {
            m_refused.push_back(path);
            continue;
        }
        if (step) step(a);
        m_rows.push_back(std::to_string(m_rows.size() + 1) + ";" +
                         fileio::withoutExtension(fileio::fileNameOf(path)) + ";" +
                         duracao_arquivo(path) + ";" + path);
        ++added;
    }
    return added;
}

void PlaylistBuilder::remove(size_t row) {
    if (row >= m_rows.size()) return;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    renumber();
}

size_t PlaylistBuilder::dragOver(size_t selected, size_t over) {
    if (selected >= m_rows.size() || over >= m_rows.size() || over == selected) return selected;
    std::swap(m_rows[selected], m_rows[over]);
    return over;
}

void PlaylistBuilder::drop(size_t selected, size_t at) {
    if (selected >= m_rows.size()) return;
    at = std::min(at, m_rows.size());
    const std::string row = m_rows[selected];
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), row);
    // The copy is already in, so the original's index depends on the side it went to. Moving row 3
    // to 1 pushes the original to 4; with selected 1 and at 3 the original stays at 1, and after
    // the erase the row stands at index 2.
    m_rows.erase(m_rows.begin() +
                 static_cast<std::ptrdiff_t>(at <= selected ? selected + 1 : selected));
    renumber();
}

void PlaylistBuilder::renumber() {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const BuilderRow row = builderRow(m_rows[i]);
        m_rows[i] = std::to_string(i + 1) + ";" + row.name + ";" + row.time + ";" + row.path;
    }
}

} // namespace playlist
