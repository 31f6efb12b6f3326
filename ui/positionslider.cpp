/*
 * A seek bar whose value moves between 0 and m_maximum, set from outside by setPosition or by
 * dragging. A drag emits beginChange, then changed for each new value, then stopChanged. While
 * m_dragging is set, outside positions are ignored, so playback updates cannot pull the thumb from
 * under the pointer.
 */
#include "ui/positionslider.h"

#include "ui/skin.h"

#include <QMouseEvent>
#include <QPainter>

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
        // With span 100, maximum 200000 and ratio 1, a pixel is 2000 units, so smaller steps are
        // mostly stored without a repaint.
        return m_maximum > 0 ? qRound(qreal(p) * span * dpr / m_maximum) : 0;
    };
    const bool moved = pixel(position) != pixel(m_position);
    m_position = position;
    if (moved) update();
}

void TPositionSlider::setMaximum(int maximum) {
    m_maximum = std::max(maximum, 0);
    // A shorter range pulls the position in without emitting a signal.
    m_position = std::clamp(m_position, 0, m_maximum);
    update();
}

int TPositionSlider::positionAt(int x) const {
    const int thumb = 13;
    const int span = std::max(1, width() - thumb);
    // Taking off half the thumb, 6, centres it under the pointer. At width 113 and maximum 200, x
    // 56 becomes 50 of 100, hence position 100.
    const int clampedX = std::clamp(x - thumb / 2, 0, span); // the pointer stays inside the bar
    // The product is formed in 64 bits because pixels times a large maximum could overflow an int.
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
    // A disabled bar shows no thumb.
    if (isEnabled())
        p.drawPixmap(QRectF(x, 0, thumb, height()), skin::pixmap("slider_thumb"), QRectF());
}

void TPositionSlider::mousePressEvent(QMouseEvent* e) {
    if (!isEnabled() || e->button() != Qt::LeftButton) {
        e->ignore(); // the window's own (a right click docks)
        return;
    }
    // Emitted before anything changes, so m_position still holds the old value here.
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
    // Cleared before the signal, so a listener's setPosition is accepted again.
    m_dragging = false;
    emit stopChanged();
}
