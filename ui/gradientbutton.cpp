/*
 * Paints a button's rounded gradient face, then its caption, its picture or both. paintEvent
 * chooses colours from the scheme and the state kept by the base classes, moves the origin to the
 * picture's centre and calls drawGlyph twice, once for a dark outline and once for the ink.
 * glyphIcon uses the same drawGlyph to fill pixmaps, so a change to a picture shows in both
 * places.
 */
#include "ui/gradientbutton.h"

#include <QPainter>
#include <QPainterPath>

TGradientButton::TGradientButton(Scheme scheme, Glyph glyph, QWidget* parent)
    : TActionButton(parent), m_scheme(scheme), m_glyph(glyph) {
    // The face has rounded corners, so what lies behind must show outside them.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus); // the editor keeps the caret while buttons are used
}

namespace {

// The picture of an editor button, drawn in a 20 x 20 box around (0, 0).
void drawGlyph(QPainter& p, TGradientButton::Glyph g) {
    using G = TGradientButton::Glyph;
    // A circle with one hand pointing up and a shorter one pointing right, shared by the Time and
    // Blank pictures.
    auto clock = [&](QPointF c, qreal r) {
        p.drawEllipse(c, r, r);
        p.drawLine(c, c + QPointF(0, -r * 0.65));
        p.drawLine(c, c + QPointF(r * 0.5, 0));
    };
    // The shapes are stroked with the pen the caller has set, so colour and thickness are decided
    // outside. Coordinates are relative to the picture's centre, with y growing downward.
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
        // The arrowhead's middle point is the curve's starting point, (-6, -2), so the arrow
        // points back to the left.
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
        // Only the line style of the caller's pen is changed, so both the outline pass and the ink
        // pass keep their colour and width. The style goes back to solid for the two text lines
        // inside the frame.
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
    // Draws nothing, so callers need not test for a missing picture.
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
    // A caption without "&" yields an empty key sequence, which also clears the shortcut of an
    // earlier caption.
    setShortcut(QKeySequence::mnemonic(caption)); // "&Fechar": Alt+F
    setFont(font);
    update();
}

QIcon TGradientButton::glyphIcon(Glyph glyph) {
    QIcon icon;
    // One pixmap for normal screens and one with twice the pixels for high-density ones.
    for (int scale : {1, 2}) {
        QPixmap pm(16 * scale, 16 * scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The 20-unit box shrinks to 15 of the icon's 16 pixels, and the shift of 10.7 units puts
        // its centre at about 8, the middle.
        p.scale(scale * 0.75, scale * 0.75);
        p.translate(10.7, 10.7);
        p.setPen(QPen(QColor(20, 110, 30), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawGlyph(p, glyph);
        // Painting must end before the pixmap is handed to the icon. The ratio is set only
        // afterwards, so the drawing above works in raw pixels: at scale 2, 32 pixels count as 16.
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
    // Disabled wins over pressed, and pressed over hovered.
    if (!isEnabled()) {
        top = QColor(200, 205, 200);
        bottom = QColor(120, 125, 120);
    } else if (isDown()) {
        // With the light edge at the bottom the face looks pushed in.
        std::swap(top, bottom);
    } else if (hovered()) {
        top = top.lighter(108);
        bottom = bottom.lighter(125);
    }
    // Half a pixel inward, the 1-pixel border falls on whole pixels and is neither blurred nor
    // cut.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(green ? QColor(20, 70, 25) : QColor(15, 40, 90), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 5, 5);
    // A translucent white line just inside the border gives the face a bevelled look.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);

    const QColor ink = isEnabled() ? QColor(255, 255, 255) : QColor(235, 235, 235);
    if (!m_caption.isEmpty()) {
        const bool picture = m_glyph != Glyph::None;
        // The picture is centred at x 16 and reaches about 10 to each side, so the caption starts
        // at 26; without a picture it keeps a margin of 4.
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
    // The wider dark stroke shows around the thinner ink as an outline, so it has to be drawn
    // first.
    p.setPen(QPen(QColor(0, 0, 0, 110), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    drawGlyph(p, m_glyph);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    drawGlyph(p, m_glyph);
}
