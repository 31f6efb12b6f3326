// The rows of the playlist builder: "number;name;time;path", with the rules
// for adding, removing, reordering by dragging, and telling whether the list
// changed since it was last saved or loaded.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace playlist {

class PlaylistBuilder {
  public:
    const std::vector<std::string>& rows() const { return m_rows; }
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    // Adds the files whose path is not in the list yet (exact comparison), in
    // the order given, each as "count+1;name;time;path" with the time read
    // from the file. `step(a)` runs before file a is read (it may let the
    // windows repaint); the count of rows added is returned.
    size_t addFiles(const std::vector<std::string>& paths,
                    const std::function<void(size_t a)>& step = nullptr);
    // The files the last addFiles refused: a name with a line break, which
    // a playlist file cannot hold.
    const std::vector<std::string>& refused() const { return m_refused; }
    // Removes a row and numbers the rest 1, 2, ...
    void remove(size_t row);
    void clear() { m_rows.clear(); }
    // The rows become these lines exactly as stored (a loaded playlist).
    void setRows(std::vector<std::string> lines) { m_rows = std::move(lines); }

    // Dragging: while the pointer passes over row `over`, the dragged row
    // `selected` trades places with it (numbers travel with their rows).
    // Returns the row the dragged one now stands on.
    size_t dragOver(size_t selected, size_t over);
    // The drop on row `at` (or on the empty area below: at == size()): the
    // dragged row goes there and every row is numbered again.
    void drop(size_t selected, size_t at);

    // The list as last saved or loaded, and whether the rows differ from it.
    void markSaved(std::vector<std::string> lines) { m_saved = std::move(lines); }
    bool lista_alterada() const { return m_rows != m_saved; }

  private:
    void renumber();
    std::vector<std::string> m_rows;
    std::vector<std::string> m_refused;
    std::vector<std::string> m_saved;
};

} // namespace playlist
