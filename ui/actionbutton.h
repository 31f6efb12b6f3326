// A button linked to an action: it shows the action's enabled state and
// hint, and clicking runs the action.
#pragma once

#include <QAbstractButton>
#include <QPointer>

class QAction;

class TActionButton : public QAbstractButton {
    Q_OBJECT
  public:
    using QAbstractButton::QAbstractButton;
    void setAction(QAction* action);
    QAction* action() const { return m_action; }

  protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hovered() const { return m_hover; }

  private:
    void syncWithAction();
    QPointer<QAction> m_action;
    bool m_hover = false;
};
