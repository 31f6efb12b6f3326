/*
 * Draws the stretch of sound around the playhead and turns presses, drags and the wheel into
 * seeks, line moves and zoom. Playhead, span and width fix which time each column shows; msAt and
 * xOf hold that mapping, and painting, hit-testing and dragging go through them. A drag changes
 * only m_dragMs: the marker list stays as it is, and markerMoved asks the owner to move the line.
 * Whoever fills the map calls mapGrew afterwards, so that the new steps are searched for voice
 * starts.
 */
#include "lyrics/waveformstrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace {
// The playhead stands at this share of the width: more of what is coming
// than of what was.
constexpr double kPlayheadAt = 0.3;
constexpr int kGrabPixels = 4;    // how near a marker a press takes it
constexpr size_t kStepsAhead = 8; // what telling a voice start needs after it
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
    // Qt does not clear an opaque widget before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void TWaveformStrip::setMap(const audio::SoundMap* map) {
    m_map = map;
    m_stepsSeen = 0;
    m_voiceStarts.clear();
    // Starts at 1, not 0, because paintEvent divides by it.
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
    // Guards the unsigned subtraction while the map has 8 steps or fewer. With 100 steps, 1 to 91
    // are looked at and m_stepsSeen becomes 92; once there are 150, the loop goes on from 92 to
    // 141.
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

void TWaveformStrip::setMarkers(std::vector<Marker> markers) {
    m_markers = std::move(markers);
    // A drag outlives a new list while its index still exists; otherwise it ends here, because the
    // release indexes the list with it.
    if (m_dragged >= int(m_markers.size())) m_dragged = -1;
    update();
}

void TWaveformStrip::setCaretLine(int line) {
    if (line == m_caretLine) return;
    m_caretLine = line;
    update();
}

// With a span of 10 000 ms, a width of 500 and the playhead at 20 000, the left edge is 17 000 and
// column 150 gives 20 000. Near the start of the track the result can be negative, so seeks and
// drags clamp it to 0.
int64_t TWaveformStrip::msAt(int x) const {
    const int64_t start = m_playhead - int64_t(double(m_spanMs) * kPlayheadAt);
    return start + int64_t(x) * m_spanMs / std::max(width(), 1);
}

int TWaveformStrip::xOf(int64_t ms) const {
    const int64_t start = m_playhead - int64_t(double(m_spanMs) * kPlayheadAt);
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
            // Takes at least one step per column, so the envelope has no gaps when one step spans
            // several columns.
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
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    for (size_t i = 0; i < m_markers.size(); ++i) {
        const Marker& m = m_markers[i];
        const int64_t ms = int(i) == m_dragged ? m_dragMs : m.ms;
        const int x = xOf(ms);
        // The label reaches about 200 pixels to the right of its marker, so a marker just off the
        // left edge may still have text in view.
        if (x < -200 || x >= width()) continue;
        // A line the player will never show: a dashed marker of its own colour.
        p.setPen(QPen(!m.shown                ? kHiddenMarker
                      : m.line == m_caretLine ? kCaretMarker
                                              : kMarker,
                      1, m.shown ? Qt::SolidLine : Qt::DashLine));
        p.drawLine(x, 0, x, height() - 8);
        p.drawText(QRect(x + 2, 0, 200, 12), Qt::AlignLeft | Qt::AlignTop, m.text);
        // The words go with their line while it is dragged.
        p.setPen(kWordMark);
        for (const int64_t w : m.words)
            if (const int wx = xOf(w + ms - m.ms); wx >= 0 && wx < width())
                p.drawLine(wx, 13, wx, 19);
    }
    p.setPen(kPlayheadColor);
    const int head = xOf(m_playhead);
    p.drawLine(head, 0, head, height());
}

// Gives the index of the nearest marker at most kGrabPixels away, or -1. Of two equally near, the
// earlier in the list wins: with markers at 100 and 106, a press at 103 takes the first.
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

void TWaveformStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_pressed = true;
    m_pressX = int(e->position().x());
    m_dragged = markerAt(m_pressX);
    if (m_dragged >= 0) m_dragMs = m_markers[size_t(m_dragged)].ms;
}

void TWaveformStrip::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed || m_dragged < 0) return;
    m_dragMs = std::max<int64_t>(0, msAt(int(e->position().x())));
    update();
}

void TWaveformStrip::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed || e->button() != Qt::LeftButton) return;
    m_pressed = false;
    const int x = int(e->position().x());
    if (m_dragged >= 0) {
        // The marker is copied and the drag ended before the signal goes out, since a slot may
        // call setMarkers and replace the list.
        const Marker m = m_markers[size_t(m_dragged)];
        const int64_t to = std::max<int64_t>(0, msAt(x));
        m_dragged = -1;
        // A shift of one pixel or less counts as a click, which seeks to the release column even
        // when the press took a marker.
        if (std::abs(x - m_pressX) > 1 && to != m.ms) {
            emit markerMoved(m.line, to);
            return;
        }
    }
    emit seekRequested(std::max<int64_t>(0, msAt(x)));
}

void TWaveformStrip::wheelEvent(QWheelEvent* e) {
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return;
    // Up zooms in (less time across), down out.
    double span = double(m_spanMs);
    for (int i = 0; i < std::abs(notches); ++i)
        span = notches > 0 ? span / 1.25 : span * 1.25;
    // One notch up takes 10 000 ms to 8 000, two take it to 6 400.
    m_spanMs = std::clamp<int64_t>(int64_t(span), kMinSpanMs, kMaxSpanMs);
    update();
    e->accept();
}
