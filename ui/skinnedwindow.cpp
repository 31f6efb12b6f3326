#include "ui/skinnedwindow.h"

#include "platform/dialogs.h"

#include "ui/skin.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QUrl>
#include <QWindow>

QStringList droppedLocalFiles(const QMimeData* data) {
    QStringList names;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    return names;
}

// --- LED clock -------------------------------------------------------------------

TLedLabel::TLedLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TLedLabel::setDimmed(bool dimmed) {
    if (dimmed == m_dimmed) return;
    m_dimmed = dimmed;
    update();
}

void TLedLabel::setCaption(const QString& caption) {
    if (caption == m_caption) return;
    m_caption = caption;
    update();
}

namespace {
// Segments a..g of each digit.
const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void drawDigit(QPainter& p, QRectF r, int segments, const QColor& on, const QColor& off) {
    const qreal t = r.width() * 0.18; // segment thickness
    const qreal w = r.width(), h = r.height(), x = r.left(), y = r.top();
    auto horizontal = [&](qreal cy) {
        QPolygonF s({QPointF(x + t * 0.6, cy), QPointF(x + t, cy - t / 2),
                     QPointF(x + w - t, cy - t / 2), QPointF(x + w - t * 0.6, cy),
                     QPointF(x + w - t, cy + t / 2), QPointF(x + t, cy + t / 2)});
        return s;
    };
    auto vertical = [&](qreal cx, qreal top, qreal bottom) {
        QPolygonF s({QPointF(cx, top + t * 0.6), QPointF(cx + t / 2, top + t),
                     QPointF(cx + t / 2, bottom - t), QPointF(cx, bottom - t * 0.6),
                     QPointF(cx - t / 2, bottom - t), QPointF(cx - t / 2, top + t)});
        return s;
    };
    const qreal mid = y + h / 2;
    QPolygonF polys[7] = {horizontal(y + t / 2),
                          vertical(x + w - t / 2, y, mid),
                          vertical(x + w - t / 2, mid, y + h),
                          horizontal(y + h - t / 2),
                          vertical(x + t / 2, mid, y + h),
                          vertical(x + t / 2, y, mid),
                          horizontal(mid)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        p.setBrush((segments >> i) & 1 ? on : off);
        p.drawPolygon(polys[i]);
    }
}
} // namespace

void TLedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal digitW = width() / (m_caption.size() - 0.5);
    qreal x = 2;
    for (QChar c : m_caption) {
        if (c == ':') {
            p.setPen(Qt::NoPen);
            p.setBrush(m_dimmed ? dimColor : litColor);
            qreal cx = x + digitW * 0.2;
            p.drawEllipse(QPointF(cx, height() * 0.32), 2, 2);
            p.drawEllipse(QPointF(cx, height() * 0.70), 2, 2);
            x += digitW * 0.45;
            continue;
        }
        int seg = c.isDigit() ? kSegments[c.digitValue()] : (c == '-' ? 0x40 : 0);
        drawDigit(p, QRectF(x, 2, digitW * 0.78, height() - 4), seg, m_dimmed ? dimColor : litColor,
                  unlitColor);
        x += digitW;
    }
}

// --- scrolling title ---------------------------------------------------------------

TScrollingLabel::TScrollingLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // 20 pixels a second, in steps of two, on the same 100 ms beat as the
    // playback clock.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TScrollingLabel::step);
}

TVolumeDisplay::TVolumeDisplay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(skin::arial(11, true));
}

void TVolumeDisplay::setPercent(int percent) {
    if (percent == m_percent) return;
    m_percent = percent;
    update();
}

void TVolumeDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lime(57, 255, 90), dim(0, 90, 20);
    const qreal h = height(), mid = h / 2;
    // The speaker: a box and a cone; arcs for the sound, as many as it is loud.
    p.setPen(Qt::NoPen);
    p.setBrush(m_percent > 0 ? lime : dim);
    p.drawRect(QRectF(1, mid - 2.5, 3, 5));
    p.drawPolygon(QPolygonF({QPointF(4, mid - 2.5), QPointF(8, mid - 5.5), QPointF(8, mid + 5.5),
                             QPointF(4, mid + 2.5)}));
    p.setBrush(Qt::NoBrush);
    for (int arc = 0; arc < 3; ++arc) {
        p.setPen(QPen(m_percent > arc * 34 ? lime : dim, 1.2));
        const qreal r = 3 + arc * 2.5;
        p.drawArc(QRectF(8 - r, mid - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    p.setPen(lime);
    p.setFont(font());
    p.drawText(QRectF(17, 0, width() - 17, h), Qt::AlignVCenter | Qt::AlignLeft,
               QString("%1%").arg(m_percent));
}

TFitLabel::TFitLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

int TFitLabel::fittedPixelSize() const {
    QFont f = font();
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect room = contentsRect();
    int size = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    for (; size > 8; --size) {
        f.setPixelSize(size);
        const QRect need = QFontMetrics(f).boundingRect(room, flags, text());
        if (need.width() <= room.width() && need.height() <= room.height()) break;
    }
    return size;
}

void TFitLabel::setFills(std::vector<Fill> fills) {
    if (fills == m_fills) return;
    m_fills = std::move(fills);
    update();
}

void TFitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(fittedPixelSize());
    p.setFont(f);
    const QColor own =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    if (m_fills.empty()) {
        p.setPen(own);
        p.drawText(contentsRect(), flags, text());
        return;
    }
    // The text laid out as drawText lays it out, so each word's place on its
    // line is known: drawn unfilled, then again in the label's colour inside
    // the filled part of each word.
    const QRect room = contentsRect();
    QTextLayout layout(text(), f);
    QTextOption option(alignment());
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    const QFontMetricsF fm(f);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        line.setPosition(QPointF(0, height));
        height += fm.lineSpacing();
    }
    layout.endLayout();
    QPointF at = room.topLeft();
    if (alignment() & Qt::AlignVCenter) at.ry() += (room.height() - height) / 2;
    if (alignment() & Qt::AlignBottom) at.ry() += room.height() - height;
    p.setPen(unfilledColor);
    layout.draw(&p, at);
    QRegion filled;
    for (const Fill& fill : m_fills) {
        if (fill.share <= 0) continue;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int from = std::max(fill.from, line.textStart());
            const int to = std::min(fill.from + fill.length, line.textStart() + line.textLength());
            if (from >= to) continue;
            const qreal x0 = line.cursorToX(from), x1 = line.cursorToX(to);
            filled += QRectF(at.x() + x0, at.y() + line.y(), (x1 - x0) * fill.share, line.height())
                          .toAlignedRect();
        }
    }
    p.setClipRegion(filled);
    p.setPen(own);
    layout.draw(&p, at);
}

void TScrollingLabel::setCaption(const QString& caption) {
    m_text = QPixmap();
    m_caption = caption;
    m_offset = 0;
    update();
}

void TScrollingLabel::startScrolling() {
    m_wanted = true;
    updateTimer();
}
void TScrollingLabel::stopScrolling() {
    m_wanted = false;
    updateTimer();
}

void TScrollingLabel::setSuspended(bool suspended) {
    m_suspended = suspended;
    updateTimer();
}

bool TScrollingLabel::moving() const {
    return m_wanted && !m_suspended && isVisible(); // only while its steps can be seen
}

void TScrollingLabel::updateTimer() {
    const bool run = moving() && !m_onBeat;
    if (run && !m_timer.isActive()) m_timer.start();
    if (!run) m_timer.stop();
}

void TScrollingLabel::followBeat(TTickTimer* beat) {
    connect(beat, &TTickTimer::running, this, [this](bool on) {
        m_onBeat = on;
        updateTimer();
    });
    connect(beat, &QTimer::timeout, this, [this] {
        if (m_onBeat && moving()) step();
    });
}

void TScrollingLabel::step() {
    m_offset += 2;
    update();
}

void TScrollingLabel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    updateTimer();
}

void TScrollingLabel::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    updateTimer();
}

void TScrollingLabel::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) m_text = QPixmap();
}

void TScrollingLabel::setBackdrop(const QPixmap& backdrop) {
    m_backdrop = backdrop;
    setAttribute(Qt::WA_TranslucentBackground, backdrop.isNull());
    setAttribute(Qt::WA_OpaquePaintEvent, !backdrop.isNull());
    update();
}

void TScrollingLabel::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    if (m_text.isNull() && !m_caption.isEmpty()) {
        const int textWidth = fontMetrics().horizontalAdvance(m_caption) + 4;
        m_text = QPixmap(QSize(textWidth, height()) * dpr);
        m_text.setDevicePixelRatio(dpr);
        m_text.fill(Qt::transparent);
        QPainter t(&m_text);
        t.setFont(font());
        t.setPen(palette().color(QPalette::WindowText));
        t.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
    }
    QPainter p(this);
    if (!m_backdrop.isNull()) p.drawPixmap(rect(), m_backdrop);
    if (m_text.isNull()) return;
    // The text enters from the right edge and leaves at the left.
    const int textWidth = qRound(m_text.width() / dpr);
    const int cycle = textWidth + width();
    const int x = width() - (cycle > 0 ? m_offset % cycle : 0);
    p.drawPixmap(x, 0, m_text);
}

// --- buttons bound to actions -----------------------------------------------------

void TActionButton::setAction(QAction* action) {
    m_action = action;
    connect(action, &QAction::changed, this, &TActionButton::syncWithAction);
    connect(this, &QAbstractButton::clicked, action, [this] {
        if (m_action && m_action->isEnabled()) m_action->trigger();
    });
    syncWithAction();
}

void TActionButton::syncWithAction() {
    if (!m_action) return;
    setEnabled(m_action->isEnabled());
    setToolTip(m_action->toolTip());
}

void TActionButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TActionButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

TImageButton::TImageButton(const QString& face, QWidget* parent)
    : TActionButton(parent), m_face(face) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

QSize TImageButton::sizeHint() const {
    QPixmap p = skin::pixmap(m_face + "_n");
    return p.isNull() ? QSize(20, 20) : p.deviceIndependentSize().toSize();
}

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const char* state = !isEnabled() ? "_d" : isDown() ? "_p" : hovered() ? "_h" : "_n";
    p.drawPixmap(rect(), skin::pixmap(m_face + state));
}

TGradientButton::TGradientButton(Scheme scheme, Glyph glyph, QWidget* parent)
    : TActionButton(parent), m_scheme(scheme), m_glyph(glyph) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus); // the editor keeps the caret while buttons are used
}

namespace {

// The picture of an editor button, drawn in a 20 x 20 box around (0, 0).
void drawGlyph(QPainter& p, TGradientButton::Glyph g) {
    using G = TGradientButton::Glyph;
    auto clock = [&](QPointF c, qreal r) {
        p.drawEllipse(c, r, r);
        p.drawLine(c, c + QPointF(0, -r * 0.65));
        p.drawLine(c, c + QPointF(r * 0.5, 0));
    };
    switch (g) {
    case G::Time:
        clock({-1, 0}, 7);
        p.drawLine(QPointF(6, -7), QPointF(10, -7));
        p.drawLine(QPointF(8, -9), QPointF(8, -5));
        break;
    case G::Blank:
        clock({-3, -1}, 5.5);
        p.drawPolyline(QPolygonF({{2, 5}, {2, 8}, {10, 8}, {10, 5}}));
        break;
    case G::Undo: {
        QPainterPath path;
        path.moveTo(-6, -2);
        path.cubicTo(0, -9, 9, -4, 6, 5);
        p.drawPath(path);
        p.drawPolyline(QPolygonF({{-7, -8}, {-6, -2}, {0, -2.5}}));
        break;
    }
    case G::Cut:
        p.drawEllipse(QPointF(-4, 5), 2.8, 2.8);
        p.drawEllipse(QPointF(4, 5), 2.8, 2.8);
        p.drawLine(QPointF(-2.5, 2.8), QPointF(5, -8));
        p.drawLine(QPointF(2.5, 2.8), QPointF(-5, -8));
        break;
    case G::Copy:
        p.drawRect(QRectF(-7, -8, 9, 11));
        p.drawRect(QRectF(-2, -3, 9, 11));
        break;
    case G::Paste:
        p.drawRect(QRectF(-6, -6, 12, 14));
        p.drawRect(QRectF(-3, -8, 6, 3));
        p.drawLine(QPointF(-3, -1), QPointF(3, -1));
        p.drawLine(QPointF(-3, 3), QPointF(3, 3));
        break;
    case G::Delete:
        p.drawLine(QPointF(-6, -6), QPointF(6, 6));
        p.drawLine(QPointF(6, -6), QPointF(-6, 6));
        break;
    case G::SelectAll: {
        QPen pen = p.pen();
        pen.setStyle(Qt::DashLine);
        pen.setDashPattern({2, 1.5});
        p.setPen(pen);
        p.drawRect(QRectF(-8, -7, 16, 14));
        pen.setStyle(Qt::SolidLine);
        p.setPen(pen);
        p.drawLine(QPointF(-4, -2), QPointF(4, -2));
        p.drawLine(QPointF(-4, 2), QPointF(2, 2));
        break;
    }
    case G::Save:
        p.drawRoundedRect(QRectF(-8, -8, 16, 16), 2, 2);
        p.drawRect(QRectF(-4, -8, 8, 5));
        p.drawRect(QRectF(-5, 2, 10, 6));
        break;
    case G::Open:
        p.drawPolyline(
            QPolygonF({{-8, 7}, {-8, -6}, {-3, -6}, {-1, -4}, {7, -4}, {7, 7}, {-8, 7}}));
        p.drawLine(QPointF(-8, -1), QPointF(7, -1));
        break;
    case G::Add:
        p.drawLine(QPointF(0, -7), QPointF(0, 7));
        p.drawLine(QPointF(-7, 0), QPointF(7, 0));
        break;
    case G::Play:
        p.drawPolygon(QPolygonF({{-5, -7}, {7, 0}, {-5, 7}}));
        break;
    case G::None:
        break;
    case G::Erase:
        p.drawLine(QPointF(-7, -6), QPointF(7, -6));
        p.drawLine(QPointF(-2, -8), QPointF(2, -8));
        p.drawPolyline(QPolygonF({{-5, -6}, {-4, 8}, {4, 8}, {5, -6}}));
        p.drawLine(QPointF(-1.5, -3), QPointF(-1.5, 5));
        p.drawLine(QPointF(1.5, -3), QPointF(1.5, 5));
        break;
    }
}

} // namespace

void TGradientButton::setCaption(const QString& caption, const QFont& font) {
    m_caption = caption;
    setShortcut(QKeySequence::mnemonic(caption)); // "&Fechar": Alt+F
    setFont(font);
    update();
}

QIcon TGradientButton::glyphIcon(Glyph glyph) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pm(16 * scale, 16 * scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale * 0.75, scale * 0.75);
        p.translate(10.7, 10.7);
        p.setPen(QPen(QColor(20, 110, 30), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawGlyph(p, glyph);
        p.end();
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    return icon;
}

void TGradientButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool green = m_scheme == Scheme::Green;
    QColor top = green ? QColor(180, 245, 170) : QColor(170, 205, 250);
    QColor bottom = green ? QColor(40, 140, 50) : QColor(35, 85, 175);
    if (!isEnabled()) {
        top = QColor(200, 205, 200);
        bottom = QColor(120, 125, 120);
    } else if (isDown()) {
        std::swap(top, bottom);
    } else if (hovered()) {
        top = top.lighter(108);
        bottom = bottom.lighter(125);
    }
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(green ? QColor(20, 70, 25) : QColor(15, 40, 90), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 5, 5);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);

    const QColor ink = isEnabled() ? QColor(255, 255, 255) : QColor(235, 235, 235);
    if (!m_caption.isEmpty()) {
        const bool picture = m_glyph != Glyph::None;
        QRectF text = QRectF(rect()).adjusted(picture ? 26 : 4, 0, -4, 0);
        p.setFont(font());
        p.setPen(QColor(0, 0, 0, 110));
        p.drawText(text.translated(1, 1), Qt::AlignCenter | Qt::TextShowMnemonic, m_caption);
        p.setPen(ink);
        p.drawText(text, Qt::AlignCenter | Qt::TextShowMnemonic, m_caption);
        if (!picture) return;
        p.translate(16, height() / 2.0);
    } else {
        p.translate(width() / 2.0, height() / 2.0);
    }
    p.setPen(QPen(QColor(0, 0, 0, 110), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    drawGlyph(p, m_glyph);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    drawGlyph(p, m_glyph);
}

// --- position slider ---------------------------------------------------------------

TPositionSlider::TPositionSlider(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TPositionSlider::setPosition(int position) {
    if (m_dragging) return;
    position = std::clamp(position, 0, std::max(m_maximum, 0));
    if (position == m_position) return;
    // Repainted only when the thumb moves by a device pixel.
    const qreal dpr = devicePixelRatioF();
    const int span = std::max(1, width() - 13);
    auto pixel = [&](int p) {
        return m_maximum > 0 ? qRound(qreal(p) * span * dpr / m_maximum) : 0;
    };
    const bool moved = pixel(position) != pixel(m_position);
    m_position = position;
    if (moved) update();
}

void TPositionSlider::setMaximum(int maximum) {
    m_maximum = std::max(maximum, 0);
    m_position = std::clamp(m_position, 0, m_maximum);
    update();
}

int TPositionSlider::positionAt(int x) const {
    const int thumb = 13;
    const int span = std::max(1, width() - thumb);
    const int clampedX = std::clamp(x - thumb / 2, 0, span); // the pointer stays inside the bar
    return static_cast<int>(int64_t(clampedX) * m_maximum / span);
}

void TPositionSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int thumb = 13;
    const int span = std::max(1, width() - thumb);
    const qreal x = m_maximum > 0 ? qreal(m_position) * span / m_maximum : 0;
    QColor groove = isEnabled() ? QColor(20, 90, 35) : QColor(40, 48, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawRoundedRect(QRectF(thumb / 2.0, height() / 2.0 - 2, width() - thumb, 4), 2, 2);
    p.setBrush(groove.lighter(isEnabled() ? 160 : 100));
    p.drawRoundedRect(QRectF(thumb / 2.0, height() / 2.0 - 2, x, 4), 2, 2);
    if (isEnabled())
        p.drawPixmap(QRectF(x, 0, thumb, height()), skin::pixmap("slider_thumb"), QRectF());
}

void TPositionSlider::mousePressEvent(QMouseEvent* e) {
    if (!isEnabled() || e->button() != Qt::LeftButton) {
        e->ignore(); // the window's own (a right click docks)
        return;
    }
    emit beginChange();
    m_dragging = true;
    m_position = positionAt(e->position().toPoint().x());
    update();
    emit changed();
}

void TPositionSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging) return;
    int p = positionAt(e->position().toPoint().x());
    if (p != m_position) {
        m_position = p;
        update();
        emit changed();
    }
}

void TPositionSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging || e->button() != Qt::LeftButton) return;
    m_dragging = false;
    emit stopChanged();
}

// --- skinned windows ---------------------------------------------------------------

TSkinnedWindow::TSkinnedWindow(const QString& background, QSize clientSize, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_background(background) {
    setFixedSize(clientSize);
}

void TSkinnedWindow::addMoveHandle(QWidget* w) {
    w->installEventFilter(this);
}

TSkinnedWindow::Frame TSkinnedWindow::buildFrame(const QString& backgroundName,
                                                 const QString& title) {
    Frame f{};
    f.background = new QWidget(this);
    f.background->setObjectName(backgroundName);
    f.background->setGeometry(rect());
    addMoveHandle(f.background);

    f.title = new QLabel(title, this);
    f.title->setObjectName("a_01");
    f.title->setTextFormat(Qt::PlainText);
    f.title->setFont(skin::arial(12, true));
    f.title->move(13, 8);
    f.title->adjustSize();
    addMoveHandle(f.title);
    setTitleLabel(f.title);

    f.close = new TImageButton("imagem_fechar", this);
    f.close->setObjectName("buton_close");
    f.close->setGeometry(355, 3, 14, 14);
    return f;
}

void TSkinnedWindow::runModal() {
    show();
    ModalScope modal;
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec();
    m_modalLoop = nullptr;
}

void TSkinnedWindow::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    if (e->isAccepted() && m_modalLoop) m_modalLoop->quit();
}

void TSkinnedWindow::growBelow(int extra) {
    m_skinHeight = height();
    setFixedSize(width(), height() + extra);
}

void TSkinnedWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int skinHeight = m_skinHeight > 0 ? m_skinHeight : height();
    p.drawPixmap(QRect(0, 0, width(), skinHeight), skin::pixmap(m_background));
    if (skinHeight < height())
        p.fillRect(QRect(0, skinHeight, width(), height() - skinHeight), QColor(14, 22, 14));
}

void TSkinnedWindow::moveEvent(QMoveEvent* e) {
    m_lastMove.start();
    QWidget::moveEvent(e);
}

void TSkinnedWindow::showEvent(QShowEvent* e) {
    // The picture covers everything: nothing is painted behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QWidget::showEvent(e);
}

bool TSkinnedWindow::event(QEvent* e) {
    if (m_title && (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)) {
        QPalette pal = m_title->palette();
        pal.setColor(QPalette::WindowText,
                     e->type() == QEvent::WindowActivate ? QColor(Qt::black) : QColor(0, 128, 0));
        m_title->setPalette(pal);
    }
    return QWidget::event(e);
}

void TSkinnedWindow::startMove(const QPointF& pressedAt, const QPointF& now) {
    if (windowHandle() && windowHandle()->startSystemMove()) {
        waitForButtonRelease();
        return;
    }
    m_manualMove = true;
    m_grabOffset = pressedAt.toPoint() - pos();
    move(now.toPoint() - m_grabOffset);
}

void TSkinnedWindow::waitForButtonRelease() {
    // The window manager holds the pointer during its move; we learn that it
    // ended when no button is down any more.
    // Some window managers keep the release to themselves, so a window that has
    // not moved for a while counts as released too.
    m_lastMove.start();
    auto* poll = new QTimer(this);
    poll->setInterval(30);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton || m_lastMove.elapsed() > 600) {
            poll->deleteLater();
            emit moveEnded();
        }
    });
    poll->start();
}

bool TSkinnedWindow::eventFilter(QObject* watched, QEvent* event) {
    // The move starts once the pointer has gone a few pixels with the button
    // held, never on the press: a window manager asked to move on a click
    // whose release it missed (after a menu closed, say) keeps the window
    // on the pointer until the next click.
    constexpr int kMoveStartsAfter = 4;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        emit handlePressed(me->button());
        if (me->button() == Qt::LeftButton) {
            m_pressedAt = me->globalPosition();
            m_pressed = true;
        } else {
            emit moveEnded();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_manualMove) {
            move(me->globalPosition().toPoint() - m_grabOffset);
            return true;
        }
        if (m_pressed) {
            if (!(me->buttons() & Qt::LeftButton)) {
                m_pressed = false; // released where we did not see it
                emit moveEnded();
            } else if ((me->globalPosition() - m_pressedAt).manhattanLength() >= kMoveStartsAfter) {
                m_pressed = false;
                startMove(m_pressedAt, me->globalPosition());
            }
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_manualMove) {
            m_manualMove = false;
            emit moveEnded();
            return true;
        }
        if (m_pressed && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = false; // a click: nothing moved
            emit moveEnded();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
