// The volume in the skin: a small speaker and the percentage.
#pragma once

#include <QWidget>

class TVolumeDisplay : public QWidget {
    Q_OBJECT
  public:
    explicit TVolumeDisplay(QWidget* parent = nullptr);
    void setPercent(int percent);
    int percent() const { return m_percent; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int m_percent = 100;
};
