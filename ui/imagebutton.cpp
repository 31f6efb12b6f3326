/*
 * Draws a button from skin pictures, one per state, found by adding a suffix to the face name. The
 * normal picture also sets the initial size.
 */
#include "ui/imagebutton.h"

#include "ui/skin.h"

#include <QPainter>

TImageButton::TImageButton(const QString& face, QWidget* parent)
    : TActionButton(parent), m_face(face) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

QSize TImageButton::sizeHint() const {
    QPixmap p = skin::pixmap(m_face + "_n");
    // A missing picture still leaves a button of 20 by 20.
    return p.isNull() ? QSize(20, 20) : p.deviceIndependentSize().toSize();
}

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const char* state = !isEnabled() ? "_d" : isDown() ? "_p" : hovered() ? "_h" : "_n";
    p.drawPixmap(rect(), skin::pixmap(m_face + state));
}
