// The recent-files list: full paths, most recent first, at most 25, compared
// without regard to letter case. Where it is kept is behind RecentStorage,
// so tests use a temporary settings file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace playlist {

class RecentStorage {
  public:
    virtual ~RecentStorage() = default;
    // The saved entries in order (values "H0", "H1", ... up to the first
    // missing or empty one, at most 25).
    virtual std::vector<std::string> load() = 0;
    // Erases what was saved, then writes one value per entry.
    virtual void save(const std::vector<std::string>& entries) = 0;
};

class RecentFiles {
  public:
    static constexpr size_t kMaxEntries = 25;

    void load(RecentStorage& storage);
    void save(RecentStorage& storage) const;

    const std::vector<std::string>& entries() const { return m_entries; }
    size_t size() const { return m_entries.size(); }

    // A blank path is ignored; a listed one moves to the top; a new one goes
    // on top and the oldest falls out beyond 25.
    void add(const std::string& path);
    // Index of a path (letter case ignored), or -1.
    int indexOf(const std::string& path) const;
    void remove(size_t index);
    void clear() { m_entries.clear(); }

    // Menu caption of entry i: "&1 name" .. "&9 name", then "&A name" .. "&P
    // name"; the name is the file name without folder, its "&" doubled so it
    // is not taken for an accelerator.
    static std::string caption(size_t index, const std::string& path);

  private:
    std::vector<std::string> m_entries;
};

} // namespace playlist
