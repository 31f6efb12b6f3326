// A label whose text scrolls from right to left.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

class TTickTimer;

class TScrollingLabel : public QWidget {
    Q_OBJECT
  public:
    explicit TScrollingLabel(QWidget* parent = nullptr);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    void startScrolling();
    void stopScrolling();
    bool scrolling() const { return m_wanted; }
    // The picture behind the label (its slice of the window's background):
    // with it the label paints itself alone, the window is not repainted.
    void setBackdrop(const QPixmap& backdrop);
    // While the window is minimised nothing moves.
    void setSuspended(bool suspended);
    // While `beat` runs the label steps on its timeouts and its own timer
    // rests: one wake-up for both.
    void followBeat(TTickTimer* beat);
    bool ticking() const { return m_timer.isActive(); }

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    void updateTimer();
    bool moving() const;
    void step();
    QString m_caption;
    QTimer m_timer;
    int m_offset = 0;
    bool m_wanted = false;
    bool m_suspended = false;
    bool m_onBeat = false;
    QPixmap m_backdrop;
    QPixmap m_text; // the caption drawn once, moved on every step
};
