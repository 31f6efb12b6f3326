/*
 * Paints a speaker with three sound arcs and the percentage beside it, all from m_percent.
 * setPercent repaints only on a change and does not limit the value.
 */
#include "ui/volumedisplay.h"

#include "ui/skin.h"

#include <QPainter>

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
        // The arcs light above 0, 34 and 68, so 50 lights two of the three.
        p.setPen(QPen(m_percent > arc * 34 ? lime : dim, 1.2));
        const qreal r = 3 + arc * 2.5;
        // Qt counts arc angles in sixteenths of a degree: from -45, spanning 90, the arc opens to
        // the right. The largest radius, 8, ends at x = 16, just before the text at 17.
        p.drawArc(QRectF(8 - r, mid - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    p.setPen(lime);
    p.setFont(font());
    p.drawText(QRectF(17, 0, width() - 17, h), Qt::AlignVCenter | Qt::AlignLeft,
               QString("%1%").arg(m_percent));
}
