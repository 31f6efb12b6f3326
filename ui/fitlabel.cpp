/*
 * Draws a label's text at the largest pixel size that fits, worked out afresh at each paint.
 * Without fills the text goes out in one drawText call. With fills it is laid out by hand and
 * drawn twice, the second pass clipped to the filled rectangles.
 */
#include "ui/fitlabel.h"

#include <QPainter>
#include <QTextLayout>

TFitLabel::TFitLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

int TFitLabel::fittedPixelSize() const {
    QFont f = font();
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect room = contentsRect();
    // A font set in points reports a pixel size of -1, so the resolved size comes from QFontInfo.
    int size = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    // Size 8 ends the loop unmeasured, so text may still overflow there; a font that starts at 8
    // or less is returned unchanged.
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
    // With a room 18 high and text 14 high the block moves down by 2; top alignment needs no
    // shift.
    if (alignment() & Qt::AlignVCenter) at.ry() += (room.height() - height) / 2;
    if (alignment() & Qt::AlignBottom) at.ry() += room.height() - height;
    p.setPen(unfilledColor);
    layout.draw(&p, at);
    QRegion filled;
    for (const Fill& fill : m_fills) {
        if (fill.share <= 0) continue;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // A word can span wrapped lines, so its range is cut to each line: characters 5 to 12
            // on a line holding 0 to 8 give 5 to 8.
            const int from = std::max(fill.from, line.textStart());
            const int to = std::min(fill.from + fill.length, line.textStart() + line.textLength());
            if (from >= to) continue;
            const qreal x0 = line.cursorToX(from), x1 = line.cursorToX(to);
            // From x0 36 to x1 60 with share 0.5, a strip 12 wide is filled, rounded outward to
            // whole pixels.
            filled += QRectF(at.x() + x0, at.y() + line.y(), (x1 - x0) * fill.share, line.height())
                          .toAlignedRect();
        }
    }
    p.setClipRegion(filled);
    p.setPen(own);
    layout.draw(&p, at);
}
