/*
 * Paints one line of text that slides leftwards, in two halves that meet in m_offset. Steps raise
 * it and ask for a repaint; paintEvent turns it into an x and moves a ready-made pixmap there.
 * Steps come from the label's own timer or from a followed beat, and updateTimer decides whether
 * the own timer runs.
 */
#include "ui/scrollinglabel.h"

#include "ui/ticktimer.h"

#include <QEvent>
#include <QPainter>

TScrollingLabel::TScrollingLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // 20 pixels a second, in steps of two, on the same 100 ms beat as the
    // playback clock.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TScrollingLabel::step);
}

void TScrollingLabel::setCaption(const QString& caption) {
    // A null m_text marks the drawn text as stale; the next paintEvent renders it again.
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
    // Starting a running QTimer begins its interval anew, so repeated calls would delay the step.
    if (run && !m_timer.isActive()) m_timer.start();
    if (!run) m_timer.stop();
}

void TScrollingLabel::followBeat(TTickTimer* beat) {
    // The label learns of the beat only through this signal, so connect before the beat starts.
    connect(beat, &TTickTimer::running, this, [this](bool on) {
        m_onBeat = on;
        updateTimer();
    });
    connect(beat, &QTimer::timeout, this, [this] {
        // The beat also runs while the label is hidden or suspended, hence moving().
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
    // The pixmap has the old font and colour baked in.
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
        // Sized in device pixels: 100 x 20 at a ratio of 2 needs 200 x 40.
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
    // With width 200 and text 100 the cycle is 300: offset 0 gives x = 200, 298 gives -98, and 300
    // starts over at 200.
    const int cycle = textWidth + width();
    const int x = width() - (cycle > 0 ? m_offset % cycle : 0);
    p.drawPixmap(x, 0, m_text);
}
