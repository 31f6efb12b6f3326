// The special controls of the skinned windows.
#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

class QAction;
class QMimeData;

// The local files among dropped items, in the order delivered; links that
// are not local files are left out.
QStringList droppedLocalFiles(const QMimeData* data);

// Seven-segment LED clock.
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

// A plain-text label that never cuts its text: when the text does not fit,
// it is drawn with a smaller font (down to 8 px), every line kept.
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

// The volume in the skin: a small speaker and the percentage.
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

// A timer that tells when it starts and stops, so animations can move on its
// beat instead of waking the program on their own.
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

// A label whose text scrolls from right to left.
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

// A button linked to an action: it shows the action's enabled state and
// hint, and clicking runs the action.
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

// A picture button of the skin.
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

// A button with a gradient face and a drawn picture (the lyrics editor's
// buttons): green for editing, blue for writing into the file.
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

// The position bar: position and maximum in ms, and the three events a drag
// makes (pressed, thumb moved, released).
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

// The frame all windows share: borderless, painted from its background
// picture, moved by dragging the parts named with addMoveHandle.
class TSkinnedWindow : public QWidget {
    Q_OBJECT
  public:
    TSkinnedWindow(const QString& background, QSize clientSize, QWidget* parent = nullptr);
    // Pressing the left button on `w` moves the window as if by its caption.
    void addMoveHandle(QWidget* w);
    // Starts the system's move of a drag pressed at `pressedAt` and now at
    // `now`; without a window manager the window follows the mouse itself
    // until the button is released.
    void startMove(const QPointF& pressedAt, const QPointF& now);
    // The parts every satellite has: the background that moves the window
    // (`backgroundName`), the title label `a_01` at (13, 8), which also moves
    // it and shows whether the window is active, and the close button
    // `buton_close` at (355, 3) with the hint "Sair".
    struct Frame {
        QWidget* background;
        QLabel* title;
        class TImageButton* close;
    };
    Frame buildFrame(const QString& backgroundName, const QString& title);
    // Shows the window and waits until it closes (the window's modality
    // decides what else may be used meanwhile).
    void runModal();
    // The title label that turns black when the window is active, green when not.
    // A band of `extra` pixels below the skin: the window grows, the
    // picture keeps its size above it.
    void growBelow(int extra);
    void setTitleLabel(QLabel* title) { m_title = title; }
    QLabel* titleLabel() const { return m_title; }

  signals:
    // A left or other button went down on a move handle.
    void handlePressed(Qt::MouseButton button);
    // The move started by a handle has ended (or there was none).
    void moveEnded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void waitForButtonRelease();
    class QEventLoop* m_modalLoop = nullptr;
    QString m_background;
    int m_skinHeight = 0; // 0: the picture fills the window
    QPointer<QLabel> m_title;
    bool m_manualMove = false;
    bool m_pressed = false; // the left button is down on a handle, no move yet
    QPointF m_pressedAt;
    QElapsedTimer m_lastMove;
    QPoint m_grabOffset;
};
