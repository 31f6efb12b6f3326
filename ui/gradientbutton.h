// A button with a gradient face and a drawn picture (the lyrics editor's
// buttons): green for editing, blue for writing into the file.
#pragma once

#include "ui/actionbutton.h"

#include <QIcon>

class TGradientButton : public TActionButton {
    Q_OBJECT
  public:
    enum class Scheme { Green, Blue };
    enum class Glyph {
        Time,
        Blank,
        Undo,
        Cut,
        Copy,
        Paste,
        Delete,
        SelectAll,
        Save,
        Erase,
        Open,
        Add,
        Play,
        None
    };
    TGradientButton(Scheme scheme, Glyph glyph, QWidget* parent = nullptr);
    // The same picture as a menu icon.
    static QIcon glyphIcon(Glyph glyph);
    // A caption drawn beside the picture (or alone, with Glyph::None).
    void setCaption(const QString& caption, const QFont& font);
    QString caption() const { return m_caption; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Scheme m_scheme;
    Glyph m_glyph;
    QString m_caption;
};
