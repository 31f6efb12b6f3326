// A picture button of the skin.
#pragma once

#include "ui/actionbutton.h"

class TImageButton : public TActionButton {
    Q_OBJECT
  public:
    TImageButton(const QString& face, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString m_face;
};
