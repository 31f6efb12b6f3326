/*
 * Steps an index through a list of paths and formats the rows shown for them. replace sets the
 * paths and the number width together but leaves the current index alone, so the moves allow for
 * an index outside the queue.
 */
#include "playlist/playqueue.h"

#include "mpeg/fileinfo.h"
#include "platform/fileio.h"
#include "playlist/rowtext.h"

#include <algorithm>

namespace playlist {

void PlayQueue::replace(std::vector<std::string> paths) {
    m_paths = std::move(paths);
    m_width = digitCount(static_cast<int64_t>(m_paths.size()));
}

bool PlayQueue::canGoBack() const {
    return !m_paths.empty() && m_current > 0;
}

bool PlayQueue::canGoNext() const {
    // The count is made signed before the subtraction: an empty queue gives -1 and index 0 has no
    // next, where unsigned arithmetic would wrap to a huge number.
    return m_current < static_cast<int32_t>(m_paths.size()) - 1;
}

// With 3 paths and the index at 7, min gives 3 and the result is 2.
int32_t PlayQueue::goBack() {
    // From an index left past the end of a shorter queue, back is the last entry.
    if (canGoBack()) m_current = std::min(m_current, static_cast<int32_t>(m_paths.size())) - 1;
    return m_current;
}

int32_t PlayQueue::goNext() {
    if (canGoNext()) m_current = std::max(m_current, -1) + 1;
    return m_current;
}

std::string PlayQueue::row(size_t i, std::string_view time) const {
    const std::string& p = m_paths.at(i);
    return playlistRow(static_cast<int>(i + 1), m_width,
                       fileio::withoutExtension(fileio::fileNameOf(p)), time);
}

std::string PlayQueue::rowWithDuration(size_t i) const {
    TMPEGAudioInfo info{};
    TFileInfo(m_paths.at(i)).ReadInfo(info);
    return row(i, formatar_tempo(static_cast<int32_t>(info.Duration) * 1000));
}

std::vector<std::string> droppedMp3s(std::vector<std::string> names) {
    std::erase_if(names, [](const std::string& n) { return fileio::extensionOf(n) != ".mp3"; });
    return names;
}

} // namespace playlist
