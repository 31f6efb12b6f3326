// The tap-delay measurement: the window plays a track of clicks through the
// program's own audio path and notes the playback position of every key
// the user presses on them.
#pragma once

#include "audio/mediaplayer.h"
#include "lyrics/tapdelay.h"
#include "ui/fitlabel.h"
#include "ui/imagebutton.h"
#include "ui/skinnedwindow.h"

#include <QTimer>
#include <memory>
#include <optional>

class TapDelayWindow : public TSkinnedWindow {
    Q_OBJECT
  public:
    // `title` and `instructions` are the texts the window shows.
    TapDelayWindow(const QString& title, const QString& instructions, QWidget* parent = nullptr);
    ~TapDelayWindow() override;

    QLabel* a_01;
    TImageButton* buton_close;
    TFitLabel* msg;
    QLabel* contagem; // "3 / 8"

    // Plays the clicks; raises the player's error when there is no sound.
    void start();
    // The presses so far, as playback positions in ms.
    const std::vector<int64_t>& presses() const { return m_presses; }
    // Where the click track is now, for tests that press on time.
    int64_t position() const;

  signals:
    // The clicks are over: the measured delay, or nothing when too few
    // clicks were answered. Not sent when the user closes the window first.
    void measured(std::optional<lyrics::TapMeasure> taps);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void poll();
    std::unique_ptr<audio::TMediaPlayer> m_player;
    std::vector<int64_t> m_presses;
    QTimer m_poll;
    bool m_done = false;
};
