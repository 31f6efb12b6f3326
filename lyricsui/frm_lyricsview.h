// The sing-along view: the whole sheet in large type, scrolling with the
// song, the line being sung lit at a fixed height and its words filling as
// they are sung. It shows the position it is handed, and says when its next
// line or word comes so the one who hands it can be there on time; it reads
// no position and runs no timer of its own for one.
#pragma once

#include "lyrics/singalong.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QSizeGrip;

class LyricsView : public QWidget {
    Q_OBJECT
  public:
    explicit LyricsView(QWidget* parent = nullptr);

    // The sheet shown, at the position handed with it.
    void setTimeline(const lyrics::Timeline& timeline, int64_t positionMs);
    // The same, when the sheet differs from the one shown (called at every
    // tick with what the display follows: the saved or the edited sheet).
    void showTimeline(const lyrics::Timeline& timeline, int64_t positionMs);
    // Takes the position in (a tick, a line's or a word's moment, a seek).
    void follow(int64_t positionMs);
    // The position handed while the view is hidden: what it shows when it
    // is shown again.
    void keepPosition(int64_t positionMs) { m_at = positionMs; }
    // When the next line or word comes after a position, while the view is
    // shown; -1 when none.
    int64_t nextMomentAfter(int64_t positionMs) const;

    // What the view shows, for tests and the figures.
    int currentLine() const { return m_current; }
    // The last line whose time has come, lit or cleared by a "blank" since:
    // it and the lines before it are drawn sung, and the view rests on it.
    int reachedLine() const { return m_reached; }
    int wordsFilled() const { return m_wordsBegun; }
    const lyrics::SingAlong& model() const { return m_model; }
    // The line kept at the view's fixed height (the lit one, or where the
    // user scrolled to).
    double shownLine() const { return m_scroll + m_userScroll; }
    bool scrolledByUser() const { return m_userScroll != 0; }
    // The sheet line under a point of the view, or -1.
    int lineAtY(int y) const;
    QString text() const;

  signals:
    void lineClicked(qint64 ms);
    void lineLit(qint64 lineMs, qint64 positionMs);
    void wordBegan(qint64 wordMs, qint64 positionMs);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    void onFrame();
    void updateFrameTimer();
    QRectF lineBox(int line) const;
    void updateLine(int line);
    // Every line from `first` to `last`.
    void updateLines(int first, int last);
    // Paints what the word fill changed since the last position taken in.
    void updateFill(int64_t positionMs);
    // Where each word of a line stands, from its left edge to its right.
    const std::vector<std::pair<double, double>>& wordSpans(int line) const;
    double lineHeight() const;
    // How far the lines are scrolled, in whole pixels.
    int scrollPixels() const;
    double anchorY() const;
    // The line's type: smaller for a line too long to fit (kept per line).
    QFont lineFont(int line) const;

    lyrics::SingAlong m_model;
    mutable std::vector<QFont> m_fonts;
    // The lines drawn once, in the colours of lines sung and to come.
    std::vector<QPixmap> m_pastPictures, m_comingPictures;
    // The sung line drawn unfilled and filled, once per line: each tick of
    // the word fill copies parts of them instead of drawing its text again.
    int m_sungPicturesOf = -1;
    QPixmap m_sungUnfilled, m_sungFilled;
    mutable int m_spansOf = -1, m_spansWidth = 0, m_spansHeight = 0;
    mutable std::vector<std::pair<double, double>> m_spans;
    int m_current = -1;
    int m_reached = -1;
    int64_t m_at = 0; // the position last taken in: what the view shows
    int m_wordsBegun = 0;
    double m_fillEdge = -1;     // where the unfilled part began at the last tick
    int64_t m_fillAt = 0;       // the position of that tick
    double m_scroll = 0;        // the line at the anchor height, moving towards m_current
    double m_userScroll = 0;    // lines the wheel moved the view by
    QTimer m_frame;             // the scroll moving, while it moves
    QTimer m_comeBack;          // back to the sung line after a scroll
    QElapsedTimer m_frameClock; // time between two frames
    QPoint m_pressAt;
    QPoint m_windowAt;
    bool m_moved = false;
    QSizeGrip* m_grip = nullptr;
};
