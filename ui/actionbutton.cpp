/*
 * Mirrors the enabled state and tooltip of a QAction and repaints on hover changes. Each
 * QAction::changed signal leads back to syncWithAction, and setAction calls it once itself so the
 * button starts in step.
 */
#include "ui/actionbutton.h"

#include <QAction>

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
