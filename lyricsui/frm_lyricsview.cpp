#include "lyricsui/frm_lyricsview.h"

#include "platform/settings.h"
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kFrameMs = 40;      // the view scrolls in 25 steps a second
constexpr int kComeBackMs = 3000; // after the wheel stops, back to the sung line
constexpr double kEaseMs = 50;    // how quickly the view catches up with the sung line

const QColor kBackground(10, 12, 14);
const QColor kPast(110, 110, 110);
const QColor kComing(200, 200, 200);
const QColor kUnfilled(235, 235, 235);
const QColor kFilled(60, 230, 90); // the player's green

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

LyricsView::LyricsView(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("lyricsView");
    setWindowTitle("Cantolux");
    setMinimumSize(240, 160);
    resize(480, 360);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_grip = new QSizeGrip(this);
    m_grip->setObjectName("letra_grip");
    m_frame.setObjectName("letra_quadro");
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, [this] { onFrame(); });
    m_comeBack.setSingleShot(true);
    m_comeBack.setInterval(kComeBackMs);
    connect(&m_comeBack, &QTimer::timeout, this, [this] { updateFrameTimer(); });
    const QByteArray kept = UserSettings().lyricsViewGeometry();
    if (!kept.isEmpty()) restoreGeometry(kept);
}

void LyricsView::showTimeline(const lyrics::Timeline& timeline, int64_t positionMs) {
    const auto& e = timeline.entries();
    const auto& shown = m_model.timeline().entries();
    const bool same = std::equal(
        e.begin(), e.end(), shown.begin(), shown.end(), [](const auto& a, const auto& b) {
            return a.ms == b.ms && a.line == b.line && a.display == b.display && a.words == b.words;
        });
    if (!same) setTimeline(timeline, positionMs);
}

void LyricsView::setTimeline(const lyrics::Timeline& timeline, int64_t positionMs) {
    m_model = lyrics::SingAlong(timeline);
    m_fonts.clear();
    m_pastPictures.clear();
    m_comingPictures.clear();
    m_sungPicturesOf = -1;
    m_spansOf = -1;
    m_current = -1;
    m_reached = -1;
    m_wordsBegun = 0;
    m_userScroll = 0;
    follow(positionMs);
    m_scroll = std::max(m_reached, 0);
    update();
}

void LyricsView::follow(int64_t positionMs) {
    m_at = positionMs;
    const int line = m_model.lineAt(positionMs);
    const int reached = m_model.lineReached(positionMs);
    const int begun = line >= 0 ? m_model.wordsBegun(line, positionMs) : 0;
    const bool hasWords = line >= 0 && !m_model.lines()[size_t(line)].words.empty();
    if (line != m_current || reached != m_reached) {
        // The lines that change colour: the one lit before and the one lit
        // now, and every line between them when the position jumped (a seek
        // back makes sung lines to come again); the scroll moves the rest.
        int first = std::min(m_reached, reached) + 1, last = std::max(m_reached, reached);
        for (int lit : {m_current, line})
            if (lit >= 0) {
                first = std::min(first, lit);
                last = std::max(last, lit);
            }
        if (first <= last) updateLines(first, last);
        if (line != m_current) {
            m_wordsBegun = 0;
            m_fillEdge = -1;
            if (line >= 0) emit lineLit(m_model.lines()[size_t(line)].ms, positionMs);
        }
        m_current = line;
        m_reached = reached;
    }
    if (hasWords && begun > m_wordsBegun)
        emit wordBegan(m_model.lines()[size_t(line)].words[size_t(begun - 1)].startMs, positionMs);
    m_wordsBegun = begun;
    // The words fill on the player's tick (ten steps a second, no wake-up of
    // our own); only what filled since the last tick is painted.
    if (hasWords) updateFill(positionMs);
    updateFrameTimer();
}

int64_t LyricsView::nextMomentAfter(int64_t positionMs) const {
    return isVisible() ? m_model.nextMomentAfter(positionMs) : -1;
}

QRectF LyricsView::lineBox(int line) const {
    const double y = anchorY() + line * lineHeight() - scrollPixels();
    return QRectF(0, y - lineHeight() / 2, width(), lineHeight());
}

void LyricsView::updateLine(int line) {
    if (line >= 0) update(lineBox(line).toAlignedRect());
}

void LyricsView::updateLines(int first, int last) {
    const QRectF top = lineBox(first), bottom = lineBox(last);
    update(QRectF(0, top.top(), width(), bottom.bottom() - top.top()).toAlignedRect() & rect());
}

const std::vector<std::pair<double, double>>& LyricsView::wordSpans(int line) const {
    if (m_spansOf == line && m_spansWidth == width() && m_spansHeight == height()) return m_spans;
    m_spansOf = line;
    m_spansWidth = width();
    m_spansHeight = height();
    m_spans.clear();
    const auto& l = m_model.lines()[size_t(line)];
    const QString text = q(l.text);
    const QFontMetricsF fm(lineFont(line));
    const double left = (width() - fm.horizontalAdvance(text)) / 2.0;
    int from = 0;
    for (const auto& w : l.words) {
        const QString word = q(w.text);
        const int found = text.indexOf(word, from);
        if (found < 0) break; // the words after it are not drawn filled either
        from = found + int(word.size());
        const double x = left + fm.horizontalAdvance(text.left(found));
        m_spans.emplace_back(x, x + fm.horizontalAdvance(word));
    }
    return m_spans;
}

void LyricsView::updateFill(int64_t positionMs) {
    const auto& spans = wordSpans(m_current);
    // The pixels that change between two ticks lie between the left edge of
    // what had not filled at the last tick and the right edge of what has
    // filled now.
    double low = -1, high = -1;
    for (int w = 0; w < int(spans.size()); ++w) {
        const double fill = m_model.fillOf(m_current, w, positionMs);
        const auto [x0, x1] = spans[size_t(w)];
        if (fill < 1 && low < 0) low = x0 + (x1 - x0) * fill;
        if (fill > 0) high = x0 + (x1 - x0) * fill;
    }
    if (low < 0) low = spans.empty() ? 0 : spans.back().second;
    const bool back = positionMs < m_fillAt; // a seek back within the line
    const double from = (m_fillEdge < 0 || back) ? 0 : m_fillEdge;
    const double to = back ? width() : high;
    if (to > from) {
        const QRectF box = lineBox(m_current);
        // A pixel either side: the fill's edge is drawn anti-aliased.
        update(QRectF(from - 1, box.top(), to - from + 2, box.height()).toAlignedRect());
    }
    m_fillEdge = low;
    m_fillAt = positionMs;
}

void LyricsView::updateFrameTimer() {
    // Frames of our own only while the view scrolls.
    const double target = std::max(m_reached, 0);
    const bool moving = isVisible() && (std::abs(m_scroll - target) > 0.001 ||
                                        (m_userScroll != 0 && !m_comeBack.isActive()));
    if (moving && !m_frame.isActive()) {
        m_frameClock.start();
        m_frame.start();
    } else if (!moving) {
        m_frame.stop();
    }
}

void LyricsView::onFrame() {
    const double dt = m_frameClock.isValid() ? double(m_frameClock.restart()) : kFrameMs;
    const double ease = std::min(1.0, dt / kEaseMs);
    const double target = std::max(m_reached, 0);
    const int was = scrollPixels();
    // Within half a pixel it is there.
    const double near = 0.5 / lineHeight();
    m_scroll += (target - m_scroll) * ease;
    if (std::abs(m_scroll - target) < near) m_scroll = target;
    if (m_userScroll != 0 && !m_comeBack.isActive()) {
        m_userScroll -= m_userScroll * ease;
        if (std::abs(m_userScroll) < near) m_userScroll = 0;
    }
    // The lines move by whole pixels: what is on screen is moved, and only
    // the strip that comes into view is drawn.
    if (const int dy = was - scrollPixels(); dy != 0) {
        if (std::abs(dy) < height() / 2) {
            // The size grip's column is drawn anew: a scroll would move the
            // grip's own pixels along with the lines.
            const int edge = m_grip->isVisible() ? m_grip->x() : width();
            scroll(0, dy, QRect(0, 0, edge, height()));
            if (edge < width()) update(QRect(edge, 0, width() - edge, height()));
        } else
            update();
    }
    updateFrameTimer();
}

int LyricsView::scrollPixels() const {
    return int(std::lround(shownLine() * lineHeight()));
}

double LyricsView::lineHeight() const {
    return std::clamp(height() / 11.0, 22.0, 110.0);
}

double LyricsView::anchorY() const {
    return height() * 0.4;
}

QFont LyricsView::lineFont(int line) const {
    if (m_fonts.size() != m_model.lines().size()) m_fonts.assign(m_model.lines().size(), QFont());
    QFont& kept = m_fonts[size_t(line)];
    if (kept.pixelSize() > 0) return kept;
    const QString text = q(m_model.lines()[size_t(line)].text);
    QFont f = font();
    f.setBold(true);
    int px = std::max(10, int(lineHeight() * 0.55));
    f.setPixelSize(px);
    // A long line is drawn smaller, never cut.
    const int room = width() - 24;
    const int wide = QFontMetrics(f).horizontalAdvance(text);
    if (wide > room && wide > 0) f.setPixelSize(std::max(8, px * room / wide));
    kept = f;
    return f;
}

int LyricsView::lineAtY(int y) const {
    if (m_model.empty()) return -1;
    const long i = std::lround(shownLine() + (y - anchorY()) / lineHeight());
    if (i < 0 || i >= long(m_model.lines().size())) return -1;
    return int(i);
}

QString LyricsView::text() const {
    QStringList lines;
    for (const auto& l : m_model.lines())
        lines << q(l.text);
    return lines.join('\n');
}

void LyricsView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setClipRegion(e->region());
    const qreal dpr = devicePixelRatioF();
    // A plain background: a scroll moves what is drawn instead of drawing
    // it again.
    p.fillRect(e->rect(), kBackground);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double lh = lineHeight();
    // Whole pixels, as the scroll moves them.
    const double shown = double(scrollPixels()) / lh;
    const auto& lines = m_model.lines();
    const int64_t at = m_current >= 0 ? m_at : 0;
    const int first = std::max(0, int(std::floor(shown - anchorY() / lh)) - 1);
    for (int i = first; i < int(lines.size()); ++i) {
        const double y = anchorY() + (i - shown) * lh;
        if (y - lh > height()) break;
        const QString text = q(lines[size_t(i)].text);
        const QFont f = lineFont(i);
        p.setFont(f);
        const QRectF box(0, y - lh / 2, width(), lh);
        if (!e->region().intersects(box.toAlignedRect())) continue;
        if (i != m_current) {
            // Lines not sung now are drawn once and kept as pictures.
            auto& kept = i <= m_reached ? m_pastPictures : m_comingPictures;
            if (kept.size() != lines.size()) kept.assign(lines.size(), QPixmap());
            QPixmap& picture = kept[size_t(i)];
            if (picture.isNull()) {
                picture = QPixmap((QSizeF(width(), lh) * dpr).toSize());
                picture.setDevicePixelRatio(dpr);
                picture.fill(Qt::transparent);
                QPainter t(&picture);
                t.setRenderHint(QPainter::TextAntialiasing);
                t.setFont(f);
                t.setPen(i <= m_reached ? kPast : kComing);
                t.drawText(QRectF(0, 0, width(), lh), Qt::AlignCenter, text);
            }
            p.drawPixmap(box.topLeft(), picture);
            continue;
        }
        const auto& words = lines[size_t(i)].words;
        if (words.empty()) { // lit whole
            p.setPen(kFilled);
            p.drawText(box, Qt::AlignCenter, text);
            continue;
        }
        const QSize size = (QSizeF(width(), lh) * dpr).toSize();
        if (m_sungPicturesOf != i || m_sungUnfilled.size() != size) {
            for (auto [picture, pen] :
                 {std::pair{&m_sungUnfilled, kUnfilled}, {&m_sungFilled, kFilled}}) {
                *picture = QPixmap(size);
                picture->setDevicePixelRatio(dpr);
                picture->fill(Qt::transparent);
                QPainter t(picture);
                t.setRenderHint(QPainter::TextAntialiasing);
                t.setFont(f);
                t.setPen(pen);
                t.drawText(QRectF(0, 0, width(), lh), Qt::AlignCenter, text);
            }
            m_sungPicturesOf = i;
        }
        p.drawPixmap(box.topLeft(), m_sungUnfilled);
        // Each word fills from its left edge as it is sung.
        const auto& spans = wordSpans(i);
        for (size_t w = 0; w < spans.size(); ++w) {
            const double fill = m_model.fillOf(i, int(w), at);
            if (fill <= 0) break;
            const auto [x, end] = spans[w];
            const double wide = (end - x) * fill;
            p.drawPixmap(QRectF(x, box.top(), wide, lh), m_sungFilled,
                         QRectF(x * dpr, 0, wide * dpr, lh * dpr));
        }
    }
}

void LyricsView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_pressAt = e->globalPosition().toPoint();
    m_windowAt = pos();
    m_moved = false;
}

void LyricsView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton) || m_moved) {
        if (m_moved && !windowHandle())
            move(m_windowAt + e->globalPosition().toPoint() - m_pressAt);
        return;
    }
    if ((e->globalPosition().toPoint() - m_pressAt).manhattanLength() < 6) return;
    // A drag moves the window; the window manager's move when there is one.
    m_moved = true;
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    move(m_windowAt + e->globalPosition().toPoint() - m_pressAt);
}

void LyricsView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || m_moved) return;
    const int line = lineAtY(int(e->position().y()));
    if (line >= 0) emit lineClicked(m_model.lines()[size_t(line)].ms);
}

void LyricsView::wheelEvent(QWheelEvent* e) {
    if (m_model.empty()) return;
    const double notches = e->angleDelta().y() / 120.0;
    const double last = double(m_model.lines().size() - 1);
    m_userScroll = std::clamp(m_scroll + m_userScroll - notches, 0.0, last) - m_scroll;
    m_comeBack.start();
    m_frame.stop();
    update();
}

void LyricsView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F11) {
        isFullScreen() ? showNormal() : showFullScreen();
    } else if (e->key() == Qt::Key_Escape && isFullScreen()) {
        showNormal();
    } else if (e->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(text());
    } else {
        QWidget::keyPressEvent(e);
    }
}

void LyricsView::resizeEvent(QResizeEvent*) {
    m_fonts.clear(); // sized to the view
    m_pastPictures.clear();
    m_comingPictures.clear();
    m_sungPicturesOf = -1;
    m_spansOf = -1;
    m_grip->move(width() - m_grip->sizeHint().width(), height() - m_grip->sizeHint().height());
    m_grip->setVisible(!isFullScreen());
}

void LyricsView::showEvent(QShowEvent*) {
    follow(m_at);
    m_scroll = std::max(m_reached, 0);
}

void LyricsView::hideEvent(QHideEvent*) {
    m_frame.stop();
    if (!isFullScreen()) UserSettings().setLyricsViewGeometry(saveGeometry());
}
