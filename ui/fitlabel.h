// A plain-text label that never cuts its text: when the text does not fit,
// it is drawn with a smaller font (down to 8 px), every line kept.
#pragma once

#include <QLabel>
#include <vector>

class TFitLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TFitLabel(QWidget* parent = nullptr);
    // The pixel size the text is drawn with now.
    int fittedPixelSize() const;

    // Words of the text filling as they are sung: each a range of the
    // text's characters and the share of it filled (0 to 1). While any are
    // set, the text is drawn in `unfilledColor` and what has filled in the
    // label's own colour; none, the whole text in the label's colour.
    struct Fill {
        int from = 0, length = 0;
        double share = 0;
        bool operator==(const Fill&) const = default;
    };
    void setFills(std::vector<Fill> fills);
    const std::vector<Fill>& fills() const { return m_fills; }
    QColor unfilledColor = QColor(235, 235, 235);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<Fill> m_fills;
};
