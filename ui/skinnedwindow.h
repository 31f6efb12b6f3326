// The frame all windows share: borderless, painted from its background
// picture, moved by dragging the parts named with addMoveHandle.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QWidget>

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
