// The band under the lyrics editor that shows the sound around the playhead:
// the loudness envelope, where the voice starts (ticks), and each timed line
// as a marker at its time, its words in the room up to the next marker, with
// a small mark where each timed word starts. A click plays from there; a
// marker dragged moves its line's time; the wheel zooms. While nothing
// plays, dragging the background or Shift+wheel moves the view along the
// track; playing brings it back to the playhead.
#pragma once

#include "audio/soundmap.h"

#include <QString>
#include <QWidget>
#include <vector>

class TWaveformStrip : public QWidget {
    Q_OBJECT
  public:
    struct Marker {
        int line;
        int64_t ms;
        QString text;
        // Where each of its words starts (-1: a word without a time), drawn
        // as small marks that can be dragged.
        std::vector<int64_t> words = {};
        bool shown = true; // false: past the end of the lyrics the player shows
    };
    static constexpr int64_t kDefaultSpanMs = 10'000;
    static constexpr int64_t kMinSpanMs = 2'000;
    static constexpr int64_t kMaxSpanMs = 60'000;

    explicit TWaveformStrip(QWidget* parent = nullptr);

    // The map drawn (not owned; it may grow while shown); null: none.
    void setMap(const audio::SoundMap* map);
    void mapGrew();
    void setPlayhead(int64_t ms);
    int64_t playhead() const { return m_playhead; }
    void setMarkers(std::vector<Marker> markers);
    const std::vector<Marker>& markers() const { return m_markers; }
    void setCaretLine(int line);
    // A marker's label as drawn: its words in the room up to the next
    // marker, shortened with an ellipsis only when they do not fit.
    QString label(size_t marker) const;
    // Playing, the view follows the playhead; otherwise it may be moved.
    void setPlaying(bool playing);
    // The time that stands where the playhead stands when following it.
    int64_t viewAt() const { return m_following ? m_playhead : m_viewMs; }
    int64_t spanMs() const { return m_spanMs; }
    // The time under a column, and the column of a time.
    int64_t msAt(int x) const;
    int xOf(int64_t ms) const;

  signals:
    void seekRequested(qint64 ms);
    void markerMoved(int line, qint64 ms);
    void wordMoved(int line, int word, qint64 ms);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    int markerAt(int x) const;
    // The word mark under a point (its marker and word), or {-1, -1}.
    std::pair<int, int> wordMarkAt(QPoint at) const;
    QFont labelFont() const;
    QString elided(const QString& text, int room) const;
    std::vector<int> labelRooms() const;
    void findVoiceStarts();
    void scrollTo(int64_t viewMs);

    const audio::SoundMap* m_map = nullptr;
    uint16_t m_loudest = 1;
    std::vector<int64_t> m_voiceStarts; // ms
    size_t m_stepsSeen = 0;
    int64_t m_playhead = 0;
    bool m_playing = false;
    // Moved by the user, the view stays at its time until playing starts.
    bool m_following = true;
    int64_t m_viewMs = 0;
    int64_t m_spanMs = kDefaultSpanMs;
    std::vector<Marker> m_markers;
    int m_caretLine = -1;
    // A marker being dragged: its index and where it would go.
    int m_dragged = -1;
    int m_draggedWord = -1; // a word mark of that marker, when one is dragged
    int64_t m_dragMs = 0;
    bool m_pressed = false;
    int m_pressX = 0;
    // The background dragged: the view moves with the mouse, and the press
    // does not play from there.
    bool m_scrolling = false;
    int64_t m_pressViewMs = 0;
};
