// The position bar: position and maximum in ms, and the three events a drag
// makes (pressed, thumb moved, released).
#pragma once

#include <QWidget>

class TPositionSlider : public QWidget {
    Q_OBJECT
  public:
    explicit TPositionSlider(QWidget* parent = nullptr);
    int Position() const { return m_position; }
    // Set from code: ignored while the user holds the thumb.
    void setPosition(int position);
    int Maximum() const { return m_maximum; }
    void setMaximum(int maximum);
    bool dragging() const { return m_dragging; }

  signals:
    void beginChange();
    void changed();
    void stopChanged();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    int positionAt(int x) const;
    int m_position = 0;
    int m_maximum = 100;
    bool m_dragging = false;
};
