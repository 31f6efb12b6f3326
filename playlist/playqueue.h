// The play queue: the paths the player goes through, the current entry, and
// the rows the list window shows for them. Every way of starting a new queue
// (command line, open dialog, drop, recent entry, playlist) replaces it here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace playlist {

class PlayQueue {
  public:
    const std::vector<std::string>& fila_reproducao() const { return m_paths; }
    size_t size() const { return m_paths.size(); }
    bool empty() const { return m_paths.empty(); }
    const std::string& path(size_t i) const { return m_paths.at(i); }

    // Zero-based index of the current track. A load that failed may leave it
    // pointing past a shorter new queue; back and next still stay inside.
    int32_t faixa_atual() const { return m_current; }
    void setFaixaAtual(int32_t index) { m_current = index; }

    // Digits of the queue's count, for zero-padded track numbers.
    int32_t largura_numero() const { return m_width; }

    // A new queue; the current index is the caller's to set once the first
    // track has loaded.
    void replace(std::vector<std::string> paths);
    void clear() { replace({}); }

    bool canGoBack() const;
    bool canGoNext() const;
    // Moves the current index one back (or forward) and returns it; only when
    // the matching rule holds.
    int32_t goBack();
    int32_t goNext();

    // Row i of the list window: number, name without folder and extension,
    // and the given time text.
    std::string row(size_t i, std::string_view time) const;
    // The same with the duration read from the file's first frame header.
    std::string rowWithDuration(size_t i) const;

    // The path of the track that is loaded now (empty before the first).
    const std::string& loadedTrack() const { return m_loaded; }
    void setLoadedTrack(std::string path) { m_loaded = std::move(path); }

  private:
    std::vector<std::string> m_paths;
    int32_t m_current = 0;
    int32_t m_width = 1;
    std::string m_loaded;
};

// The names a drop keeps: those whose extension (the text from the last "."
// on) is exactly ".mp3", letter case included, in the order delivered.
std::vector<std::string> droppedMp3s(std::vector<std::string> names);

} // namespace playlist
