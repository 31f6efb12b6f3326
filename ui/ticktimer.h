// A timer that tells when it starts and stops, so animations can move on its
// beat instead of waking the program on their own.
#pragma once

#include <QTimer>

class TTickTimer : public QTimer {
    Q_OBJECT
  public:
    using QTimer::QTimer;
    void start() {
        m_resting = false;
        QTimer::start();
        emit running(true);
    }
    void stop() {
        m_resting = false;
        QTimer::stop();
        emit running(false);
    }
    // Resting, the timer stays on for whoever asks (isActive), but no
    // timeout comes until it wakes: a paused track has nothing new to show,
    // and nothing should wake for it.
    void rest() {
        if (!QTimer::isActive()) return;
        QTimer::stop();
        m_resting = true;
        emit running(false);
    }
    void wake() {
        if (m_resting) start();
    }
    bool isActive() const { return QTimer::isActive() || m_resting; }
    bool resting() const { return m_resting; }
  signals:
    // Whether timeouts come.
    void running(bool on);

  private:
    bool m_resting = false;
};
