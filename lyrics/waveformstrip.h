// The band under the lyrics editor that shows the sound around the playhead:
// the loudness envelope, where the voice starts (ticks), and each timed line
// as a marker at its time, with a small mark where each timed word starts. A click plays from
// there; a marker dragged moves its line's time; the wheel zooms.
#pragma once

#include "platform/soundmap.h"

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
        std::vector<int64_t> words = {}; // where its words start, drawn as small marks
        bool shown = true;               // false: past the end of the lyrics the player shows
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
    int64_t spanMs() const { return m_spanMs; }
    // The time under a column, and the column of a time.
    int64_t msAt(int x) const;
    int xOf(int64_t ms) const;

  signals:
    void seekRequested(qint64 ms);
    void markerMoved(int line, qint64 ms);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    int markerAt(int x) const;
    void findVoiceStarts();

    const audio::SoundMap* m_map = nullptr;
    uint16_t m_loudest = 1;
    std::vector<int64_t> m_voiceStarts; // ms
    size_t m_stepsSeen = 0;
    int64_t m_playhead = 0;
    int64_t m_spanMs = kDefaultSpanMs;
    std::vector<Marker> m_markers;
    int m_caretLine = -1;
    // A marker being dragged: its index and where it would go.
    int m_dragged = -1;
    int64_t m_dragMs = 0;
    bool m_pressed = false;
    int m_pressX = 0;
};
