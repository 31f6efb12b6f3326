/*
 * Draws a caption as seven-segment digits with vector shapes, so it scales with the widget.
 * paintEvent walks the caption from left to right, turns each character into a segment mask and
 * lets drawDigit paint it. The setters repaint only on a real change, which spares work when the
 * same time is set repeatedly.
 */
#include "ui/ledlabel.h"

#include <QPainter>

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

// Bit i of the mask lights polygon i: top, upper right, lower right, bottom, lower left, upper
// left, middle. The order of polys must match the masks. Unlit segments are painted too, in the
// off colour.
void drawDigit(QPainter& p, QRectF r, int segments, const QColor& on, const QColor& off) {
    const qreal t = r.width() * 0.18; // segment thickness
    const qreal w = r.width(), h = r.height(), x = r.left(), y = r.top();
    auto horizontal = [&](qreal cy) {
        QPolygonF s({QPointF(x + t * 0.6, cy), QPointF(x + t, cy - t / 2),
                     QPointF(x + w - t, cy - t / 2), QPointF(x + w - t * 0.6, cy),
                     QPointF(x + w - t, cy + t / 2), QPointF(x + t, cy + t / 2)});
        return s;
    };
    // The tips stop 0.6 t short of each end, which leaves small gaps between neighbouring
    // segments.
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
    // Sized for a caption with one colon, which takes about half a cell. "00:00" at width 90 gives
    // cells of 20, and the last digit ends near 87.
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
        // A minus is 0x40, bit 6 alone, the middle bar. Other characters light nothing but still
        // take up a cell.
        int seg = c.isDigit() ? kSegments[c.digitValue()] : (c == '-' ? 0x40 : 0);
        drawDigit(p, QRectF(x, 2, digitW * 0.78, height() - 4), seg, m_dimmed ? dimColor : litColor,
                  unlitColor);
        x += digitW;
    }
}
