// Seven-segment LED clock.
#pragma once

#include <QWidget>

class TLedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit TLedLabel(QWidget* parent = nullptr);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QColor litColor = QColor(57, 255, 90);
    QColor unlitColor = QColor(0, 66, 0); // 16896 as a Windows colour value
    QColor dimColor = QColor(20, 130, 40);
    // Dimmed (a paused track) the digits are drawn in a darker green: the
    // pause shows, and nothing has to wake to show it.
    void setDimmed(bool dimmed);
    bool dimmed() const { return m_dimmed; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString m_caption = "00:00";
    bool m_dimmed = false;
};
