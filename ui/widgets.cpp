/*
 * Draws small custom widgets and the borderless window that carries them: a segment clock, a
 * scrolling text, picture buttons and a position bar. Setters and mouse handlers store state and
 * call update(), and the paintEvent methods work out the picture from that state, taking bitmaps
 * from skin::pixmap. The slider and the window also report user actions through signals, whose
 * order matters to listeners. The window watches its move handles through an event filter and
 * leaves the move to the system where it can.
 */
#include "ui/widgets.h"

#include "ui/skin.h"

#include <QAction>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

// --- LED clock -------------------------------------------------------------------

TLedLabel::TLedLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TLedLabel::setCaption(const QString& caption) {
    if (caption == m_caption) return;
    m_caption = caption;
    update();
}

namespace {
// Segments a..g of each digit.
const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Draws all seven segments, lit or not, so the unlit ones stay visible as a faint digit. Bit i of
// `segments` chooses the colour of polys[i].
void drawDigit(QPainter& p, QRectF r, int segments, const QColor& on, const QColor& off) {
    const qreal t = r.width() * 0.18; // segment thickness
    const qreal w = r.width(), h = r.height(), x = r.left(), y = r.top();
    // A flat hexagon around the height cy. Its tips stop 0.6 t from the sides, as those of the
    // vertical segments do from their ends, which leaves a thin gap where segments meet.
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
    // The order is tied to the bits: top, upper right, lower right, bottom, lower left, upper
    // left, middle. Reordering these entries would change every digit.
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
    // A colon takes 0.45 of a digit's width, so one colon is allowed for by the 0.5. For "12:34"
    // in 90 pixels a digit gets 20; the last one starts at 71 and, drawn 0.78 wide, ends at 86.6.
    const qreal digitW = width() / (m_caption.size() - 0.5);
    qreal x = 2;
    for (QChar c : m_caption) {
        if (c == ':') {
            p.setPen(Qt::NoPen);
            p.setBrush(litColor);
            qreal cx = x + digitW * 0.2;
            p.drawEllipse(QPointF(cx, height() * 0.32), 2, 2);
            p.drawEllipse(QPointF(cx, height() * 0.70), 2, 2);
            x += digitW * 0.45;
            continue;
        }
        // 0x40 is bit 6, the middle bar, for a minus. Any other character that is not a digit gets
        // 0 and shows as an unlit digit.
        int seg = c.isDigit() ? kSegments[c.digitValue()] : (c == '-' ? 0x40 : 0);
        drawDigit(p, QRectF(x, 2, digitW * 0.78, height() - 4), seg, litColor, unlitColor);
        x += digitW;
    }
}

// --- scrolling title ---------------------------------------------------------------

TScrollingLabel::TScrollingLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // One pixel every 40 ms makes 25 pixels a second.
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        ++m_offset;
        update();
    });
}

void TScrollingLabel::setCaption(const QString& caption) {
    m_caption = caption;
    m_offset = 0;
    update();
}

void TScrollingLabel::startScrolling() {
    m_timer.start();
}
// The offset is kept, so a later start goes on from the same place; only setCaption returns the
// text to the right edge.
void TScrollingLabel::stopScrolling() {
    m_timer.stop();
}

void TScrollingLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    // With padding the text enters from the right edge and leaves at the left.
    const int textWidth = fontMetrics().horizontalAdvance(m_caption);
    // One cycle carries the text from just outside the right edge to just outside the left. With
    // width 200 and text 100 it is 300 long: offset 250 gives x = -50, and 300 gives 200 again.
    const int cycle = textWidth + width();
    const int x = width() - (cycle > 0 ? m_offset % cycle : 0);
    p.drawText(QRect(x, 0, textWidth + 4, height()), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
}

// --- image buttons -----------------------------------------------------------------

TImageButton::TImageButton(const QString& face, QWidget* parent)
    : QAbstractButton(parent), m_face(face) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

QSize TImageButton::sizeHint() const {
    // The normal face sets the size, in logical pixels, so a 2x picture does not double the
    // button. A missing picture falls back to 20 x 20.
    QPixmap p = skin::pixmap(m_face + "_n");
    return p.isNull() ? QSize(20, 20) : p.deviceIndependentSize().toSize();
}

// Ties the button to a command both ways: changes of the action reach syncWithAction, and clicks
// trigger the action. Call it once per button, as connections to an earlier action would stay. The
// closing sync takes over the present state, for which no signal comes.
void TImageButton::setAction(QAction* action) {
    m_action = action;
    connect(action, &QAction::changed, this, &TImageButton::syncWithAction);
    connect(this, &QAbstractButton::clicked, action, [this] {
        if (m_action && m_action->isEnabled()) m_action->trigger();
    });
    syncWithAction();
}

void TImageButton::syncWithAction() {
    if (!m_action) return;
    setEnabled(m_action->isEnabled());
    setToolTip(m_action->toolTip());
}

void TImageButton::enterEvent(QEnterEvent* e) {
    // paintEvent chooses the face by this flag, so enter and leave both have to ask for a repaint.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TImageButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Disabled wins over pressed, and pressed over hover. The suffix completes the picture name:
    // "imagem_fechar" under the pointer becomes "imagem_fechar_h".
    const char* state = !isEnabled() ? "_d" : isDown() ? "_p" : m_hover ? "_h" : "_n";
    p.drawPixmap(rect(), skin::pixmap(m_face + state));
}

// --- position slider ---------------------------------------------------------------

TPositionSlider::TPositionSlider(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TPositionSlider::setPosition(int position) {
    if (m_dragging) return;
    // Limited by the present maximum: 500 with a maximum of 100 becomes 100. For a longer range
    // call setMaximum first.
    position = std::clamp(position, 0, std::max(m_maximum, 0));
    if (position != m_position) {
        m_position = position;
        update();
    }
}

void TPositionSlider::setMaximum(int maximum) {
    m_maximum = std::max(maximum, 0);
    // A smaller maximum pulls the position down with it, without emitting changed().
    m_position = std::clamp(m_position, 0, m_maximum);
    update();
}

// Turns a pointer x into a position, with the thumb's middle under the pointer. At width 113 the
// span is 100; x = 56 less 6 is 50, half of the maximum. The product is taken in 64 bits because
// an hour in ms times 1000 pixels exceeds an int. The span is at least 1, so a very narrow bar
// does not divide by zero.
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
    // The reverse of positionAt; thumb and span must be the same in both, or the thumb would drift
    // from the pointer.
    const qreal x = m_maximum > 0 ? qreal(m_position) * span / m_maximum : 0;
    QColor groove = isEnabled() ? QColor(20, 90, 35) : QColor(40, 48, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawRoundedRect(QRectF(thumb / 2.0, height() / 2.0 - 2, width() - thumb, 4), 2, 2);
    p.setBrush(groove.lighter(isEnabled() ? 160 : 100));
    p.drawRoundedRect(QRectF(thumb / 2.0, height() / 2.0 - 2, x, 4), 2, 2);
    // A disabled bar shows no thumb. The empty source rectangle stands for the whole picture.
    if (isEnabled())
        p.drawPixmap(QRectF(x, 0, thumb, height()), skin::pixmap("slider_thumb"), QRectF());
}

void TPositionSlider::mousePressEvent(QMouseEvent* e) {
    if (!isEnabled() || e->button() != Qt::LeftButton) return;
    // Sent before anything changes, so a listener still reads the old position. m_dragging is set
    // before changed(), so a setPosition call made in answer to changed() is ignored.
    emit beginChange();
    m_dragging = true;
    m_position = positionAt(e->position().toPoint().x());
    update();
    emit changed();
}

void TPositionSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging) return;
    int p = positionAt(e->position().toPoint().x());
    // Several pixels can give the same position, for example beyond either end of the bar;
    // changed() is sent only when the value differs.
    if (p != m_position) {
        m_position = p;
        update();
        emit changed();
    }
}

void TPositionSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging || e->button() != Qt::LeftButton) return;
    // Cleared before the signal, so that a listener of stopChanged() can already use setPosition.
    m_dragging = false;
    emit stopChanged();
}

// --- skinned windows ---------------------------------------------------------------

TSkinnedWindow::TSkinnedWindow(const QString& background, QSize clientSize, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_background(background) {
    setFixedSize(clientSize);
}

void TSkinnedWindow::addMoveHandle(QWidget* w) {
    // The handle's mouse events now pass through this window's eventFilter before the handle sees
    // them.
    w->installEventFilter(this);
}

TSkinnedWindow::Frame TSkinnedWindow::buildFrame(const QString& backgroundName,
                                                 const QString& title) {
    Frame f{};
    // The window owns these widgets as their parent. Siblings created later lie on top, so the
    // background must come first or it would cover the title and the close button.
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
    // Lets event() recolour this label when the window gains or loses activation.
    setTitleLabel(f.title);

    f.close = new TImageButton("imagem_fechar", this);
    f.close->setObjectName("buton_close");
    f.close->setGeometry(355, 3, 14, 14);
    f.close->setToolTip("Sair");
    return f;
}

void TSkinnedWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), skin::pixmap(m_background));
}

void TSkinnedWindow::moveEvent(QMoveEvent* e) {
    // waitForButtonRelease reads this clock to tell how long the window has stood still.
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

void TSkinnedWindow::startMove(const QPointF& globalPos) {
    // The native window may not exist yet, hence the null test. If the system takes the move, the
    // poll reports its end; otherwise eventFilter moves the window itself.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        waitForButtonRelease();
        return;
    }
    m_manualMove = true;
    // Where in the window it was grabbed: pressed at (500, 300) with the window at (400, 250)
    // gives (100, 50). With the mouse at (520, 310) the window then goes to (420, 260).
    m_grabOffset = globalPos.toPoint() - pos();
}

void TSkinnedWindow::waitForButtonRelease() {
    // The window manager holds the pointer during its move; we learn that it
    // ended when no button is down any more.
    // Some window managers keep the release to themselves, so a window that has
    // not moved for a while counts as released too.
    m_lastMove.start();
    auto* poll = new QTimer(this);
    poll->setInterval(30);
    // Looks every 30 ms and removes itself once it has reported the end. As a child of the window
    // it also goes when the window is destroyed.
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton || m_lastMove.elapsed() > 600) {
            poll->deleteLater();
            emit moveEnded();
        }
    });
    poll->start();
}

// Returning true keeps the event from the handle. A press is always consumed; moves and releases
// only during a manual move. A press with another button starts no move, so moveEnded() follows
// handlePressed() at once.
bool TSkinnedWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        emit handlePressed(me->button());
        if (me->button() == Qt::LeftButton)
            startMove(me->globalPosition());
        else
            emit moveEnded();
        return true;
    }
    case QEvent::MouseMove:
        if (m_manualMove) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_grabOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Only a manual move ends here; a system move is reported by the poll.
        if (m_manualMove) {
            m_manualMove = false;
            emit moveEnded();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
