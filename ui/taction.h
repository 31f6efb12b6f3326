// A command: an action with an execute handler and an enabling rule. The rule
// runs when the application goes idle and right before the command runs
// from code; the command runs only if its rule then holds.
#pragma once

#include <QAction>
#include <functional>

class TAction : public QAction {
    Q_OBJECT
  public:
    TAction(const QString& name, QObject* parent) : QAction(parent) { setObjectName(name); }

    std::function<void()> OnExecute;
    std::function<bool()> OnUpdate; // no rule: always enabled

    // Runs the rule and takes its answer as the enabled state.
    bool Update() {
        bool enabled = OnUpdate ? OnUpdate() : true;
        if (enabled != isEnabled()) setEnabled(enabled);
        return enabled;
    }
    // From code: runs only if the rule holds. Returns whether it ran.
    bool Execute() {
        if (!Update()) return false;
        if (OnExecute) OnExecute();
        return true;
    }
};
