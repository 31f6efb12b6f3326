#include "lyricsui/waveformstrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace {
// The playhead stands at this share of the width: more of what is coming
// than of what was.
constexpr double kPlayheadAt = 0.3;
constexpr int kGrabPixels = 4;       // how near a marker a press takes it
constexpr size_t kStepsAhead = 8;    // what telling a voice start needs after it
constexpr int kDragPixels = 3;       // a press that moves further drags
constexpr int kLabelGap = 4;         // between a label and the next marker
constexpr double kScrollShare = 0.1; // of the span, a Shift+wheel notch
const QColor kBackground(0, 0, 0);
const QColor kEnvelope(0, 190, 60);
const QColor kTick(220, 200, 40);
const QColor kMarker(90, 140, 255);
const QColor kCaretMarker(255, 255, 255);
const QColor kWordMark(120, 220, 160);
const QColor kHiddenMarker(185, 90, 90);
const QColor kPlayheadColor(255, 60, 60);
} // namespace

TWaveformStrip::TWaveformStrip(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void TWaveformStrip::setMap(const audio::SoundMap* map) {
    m_map = map;
    m_stepsSeen = 0;
    m_voiceStarts.clear();
    m_loudest = 1;
    mapGrew();
}

void TWaveformStrip::mapGrew() {
    findVoiceStarts();
    update();
}

void TWaveformStrip::findVoiceStarts() {
    if (!m_map) return;
    // Only the steps new since the last look, less the last few: whether the
    // voice starts at a step shows in the steps after it.
    const size_t steps = m_map->steps();
    if (steps < m_stepsSeen) { // a new map
        m_stepsSeen = 0;
        m_voiceStarts.clear();
        m_loudest = 1;
    }
    const size_t settled = steps > kStepsAhead ? steps - kStepsAhead : 0;
    for (size_t s = std::max<size_t>(m_stepsSeen, 1); s < settled; ++s) {
        m_loudest = std::max(m_loudest, m_map->peak[s]);
        if (audio::voiceStartsAt(*m_map, s))
            m_voiceStarts.push_back(int64_t(s) * audio::SoundMap::kStepMs);
    }
    m_stepsSeen = std::max(m_stepsSeen, settled);
}

void TWaveformStrip::setPlayhead(int64_t ms) {
    if (ms == m_playhead) return;
    m_playhead = ms;
    update();
}

void TWaveformStrip::setPlaying(bool playing) {
    m_playing = playing;
    if (playing && !m_following) {
        m_following = true;
        update();
    }
}

void TWaveformStrip::scrollTo(int64_t viewMs) {
    // Not before the track's start, nor past its end.
    const int64_t end = m_map ? std::max(m_map->lengthMs(), m_playhead) : m_playhead;
    m_viewMs = std::clamp<int64_t>(viewMs, 0, std::max<int64_t>(end, 0));
    m_following = false;
    update();
}

void TWaveformStrip::setMarkers(std::vector<Marker> markers) {
    m_markers = std::move(markers);
    if (m_dragged >= int(m_markers.size())) m_dragged = -1;
    update();
}

void TWaveformStrip::setCaretLine(int line) {
    if (line == m_caretLine) return;
    m_caretLine = line;
    update();
}

int64_t TWaveformStrip::msAt(int x) const {
    const int64_t start = viewAt() - int64_t(double(m_spanMs) * kPlayheadAt);
    return start + int64_t(x) * m_spanMs / std::max(width(), 1);
}

int TWaveformStrip::xOf(int64_t ms) const {
    const int64_t start = viewAt() - int64_t(double(m_spanMs) * kPlayheadAt);
    return int((ms - start) * std::max(width(), 1) / m_spanMs);
}

void TWaveformStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const int middle = height() / 2;
    if (m_map && m_map->steps() > 0) {
        p.setPen(kEnvelope);
        for (int x = 0; x < width(); ++x) {
            const int64_t from = msAt(x) / audio::SoundMap::kStepMs;
            const int64_t to = std::max(from + 1, msAt(x + 1) / audio::SoundMap::kStepMs);
            uint16_t peak = 0;
            for (int64_t s = std::max<int64_t>(from, 0); s < to && s < int64_t(m_map->steps()); ++s)
                peak = std::max(peak, m_map->peak[size_t(s)]);
            const int half = int(int64_t(peak) * (middle - 2) / m_loudest);
            if (half > 0) p.drawLine(x, middle - half, x, middle + half);
        }
        p.setPen(kTick);
        for (int64_t ms : m_voiceStarts)
            if (const int x = xOf(ms); x >= 0 && x < width())
                p.drawLine(x, height() - 6, x, height() - 1);
    }
    p.setFont(labelFont());
    const std::vector<int> room = labelRooms();
    for (size_t i = 0; i < m_markers.size(); ++i) {
        const Marker& m = m_markers[i];
        const int64_t ms = int(i) == m_dragged ? m_dragMs : m.ms;
        const int x = xOf(ms);
        if (x >= width() || x + std::max(room[i], 0) < 0) continue;
        // A line the player will never show: a dashed marker of its own colour.
        p.setPen(QPen(!m.shown                ? kHiddenMarker
                      : m.line == m_caretLine ? kCaretMarker
                                              : kMarker,
                      1, m.shown ? Qt::SolidLine : Qt::DashLine));
        p.drawLine(x, 0, x, height() - 8);
        if (room[i] > 0)
            p.drawText(QRect(x + 2, 0, room[i], 12), Qt::AlignLeft | Qt::AlignTop,
                       elided(m.text, room[i]));
        // The words go with their line while it is dragged.
        p.setPen(kWordMark);
        for (size_t k = 0; k < m.words.size(); ++k) {
            if (m.words[k] < 0) continue;
            const bool moving = int(i) == m_dragged && int(k) == m_draggedWord;
            const int64_t w = moving                                      ? m_dragMs
                              : m_draggedWord >= 0 && int(i) == m_dragged ? m.words[k]
                                                                          : m.words[k] + ms - m.ms;
            if (const int wx = xOf(w); wx >= 0 && wx < width()) p.drawLine(wx, 13, wx, 19);
        }
    }
    p.setPen(kPlayheadColor);
    const int head = xOf(m_playhead);
    p.drawLine(head, 0, head, height());
}

QFont TWaveformStrip::labelFont() const {
    QFont font = this->font();
    font.setPixelSize(10);
    return font;
}

QString TWaveformStrip::elided(const QString& text, int room) const {
    return QFontMetrics(labelFont()).elidedText(text, Qt::ElideRight, room);
}

std::vector<int> TWaveformStrip::labelRooms() const {
    // Where each marker stands, and the next marker to its right: a label
    // has the room up to it.
    std::vector<int> xs(m_markers.size());
    std::vector<size_t> order(m_markers.size());
    for (size_t i = 0; i < m_markers.size(); ++i) {
        xs[i] = xOf(int(i) == m_dragged ? m_dragMs : m_markers[i].ms);
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return xs[a] < xs[b]; });
    std::vector<int> room(m_markers.size(), width());
    for (size_t k = 0; k < order.size(); ++k) {
        size_t next = k + 1;
        while (next < order.size() && xs[order[next]] == xs[order[k]])
            ++next; // lines at one time share the room after them
        if (next < order.size()) room[order[k]] = xs[order[next]] - xs[order[k]] - kLabelGap;
    }
    return room;
}

QString TWaveformStrip::label(size_t marker) const {
    const std::vector<int> room = labelRooms();
    if (marker >= room.size() || room[marker] <= 0) return {};
    return elided(m_markers[marker].text, room[marker]);
}

int TWaveformStrip::markerAt(int x) const {
    int best = -1;
    int bestDistance = kGrabPixels + 1;
    for (size_t i = 0; i < m_markers.size(); ++i) {
        const int distance = std::abs(xOf(m_markers[i].ms) - x);
        if (distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

std::pair<int, int> TWaveformStrip::wordMarkAt(QPoint at) const {
    // The marks' row, a little taller than the marks.
    if (at.y() < 10 || at.y() > 22) return {-1, -1};
    std::pair<int, int> best{-1, -1};
    int bestDistance = kGrabPixels + 1;
    for (size_t i = 0; i < m_markers.size(); ++i)
        for (size_t k = 0; k < m_markers[i].words.size(); ++k) {
            if (m_markers[i].words[k] < 0) continue;
            const int distance = std::abs(xOf(m_markers[i].words[k]) - at.x());
            if (distance < bestDistance) {
                best = {int(i), int(k)};
                bestDistance = distance;
            }
        }
    return best;
}

void TWaveformStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_pressed = true;
    m_scrolling = false;
    m_pressX = int(e->position().x());
    m_pressViewMs = viewAt();
    // A word's mark is taken before its line's marker.
    const auto [marker, word] = wordMarkAt(e->position().toPoint());
    m_dragged = marker >= 0 ? marker : markerAt(m_pressX);
    m_draggedWord = word;
    if (m_dragged >= 0)
        m_dragMs = word >= 0 ? m_markers[size_t(m_dragged)].words[size_t(word)]
                             : m_markers[size_t(m_dragged)].ms;
}

void TWaveformStrip::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed) return;
    const int x = int(e->position().x());
    if (m_dragged >= 0) {
        m_dragMs = std::max<int64_t>(0, msAt(x));
        update();
        return;
    }
    // The background: while nothing plays, the view goes with the mouse.
    if (m_playing) return;
    if (!m_scrolling && std::abs(x - m_pressX) <= kDragPixels) return;
    m_scrolling = true;
    setCursor(Qt::ClosedHandCursor);
    scrollTo(m_pressViewMs - int64_t(x - m_pressX) * m_spanMs / std::max(width(), 1));
}

void TWaveformStrip::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed || e->button() != Qt::LeftButton) return;
    m_pressed = false;
    const int x = int(e->position().x());
    if (m_scrolling) {
        m_scrolling = false;
        unsetCursor();
        return;
    }
    if (m_dragged >= 0) {
        const Marker m = m_markers[size_t(m_dragged)];
        const int word = m_draggedWord;
        const int64_t from = word >= 0 ? m.words[size_t(word)] : m.ms;
        const int64_t to = std::max<int64_t>(0, msAt(x));
        m_dragged = -1;
        m_draggedWord = -1;
        if (std::abs(x - m_pressX) > 1 && to != from) {
            if (word >= 0)
                emit wordMoved(m.line, word, to);
            else
                emit markerMoved(m.line, to);
            return;
        }
    }
    emit seekRequested(std::max<int64_t>(0, msAt(x)));
}

void TWaveformStrip::wheelEvent(QWheelEvent* e) {
    // Shift turns the wheel into a move along the track (some desktops
    // hand it on as a sideways wheel), while nothing plays.
    const bool along = e->modifiers() & Qt::ShiftModifier || e->angleDelta().y() == 0;
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    const int notches = delta / 120;
    if (notches == 0) return;
    e->accept();
    if (along) {
        // Up or left goes back in the track.
        if (!m_playing) scrollTo(viewAt() - int64_t(notches * kScrollShare * double(m_spanMs)));
        return;
    }
    // Up zooms in (less time across), down out.
    double span = double(m_spanMs);
    for (int i = 0; i < std::abs(notches); ++i)
        span = notches > 0 ? span / 1.25 : span * 1.25;
    m_spanMs = std::clamp<int64_t>(int64_t(span), kMinSpanMs, kMaxSpanMs);
    update();
}
