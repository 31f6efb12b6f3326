// The main window seen by the desktop's media keys and now-playing widgets:
// every MPRIS method runs the command its button runs, its rule asked first.
#pragma once

#include "app/frm_mp3player.h"
#include "platform/mpris.h"

class PlayerMprisControl : public MprisControl {
  public:
    explicit PlayerMprisControl(Tform_principal& p) : m_p(p) {}
    State state() override;
    // The track's metadata, made again only when the track or its lyrics change.
    QVariantMap metadata() override;
    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seek(qlonglong offsetUs) override;
    void setPosition(const QString& trackId, qlonglong positionUs) override;
    void raise() override;
    void quit() override;
    void openUri(const QString& uri) override;
    void setVolume(double volume) override;
    // The nearest of the program's speeds; 0 pauses, as the desktop expects.
    void setRate(double rate) override;

  private:
    bool paused() const;
    void run(TAction* action);
    // As a release of the position bar there: play on from that point.
    void jumpTo(qlonglong us);
    QString trackId() const;

    Tform_principal& m_p;
    uint64_t m_generation = ~uint64_t(0);
    QVariantMap m_metadata;
};
