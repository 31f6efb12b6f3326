// Maps the loaded track's sound (its envelope and voice) on a thread of its
// own, with a decoder of its own: the window stays usable meanwhile, and
// what is known so far is handed over as it grows.
#pragma once

#include "platform/backgroundjob.h"
#include "audio/soundmap.h"

#include <QObject>
#include <string>

class SoundMapWorker : public QObject {
    Q_OBJECT
  public:
    explicit SoundMapWorker(QObject* parent = nullptr);
    ~SoundMapWorker() override;

    // Maps the track at `path`, giving up the one under way. The map of the
    // same file is kept (a save changes its tag, not its sound).
    void mapTrack(const std::string& path);
    // Stops mapping and forgets the map (no track loaded).
    void clear();
    // What is known of the current track so far; empty before anything.
    const audio::SoundMap& map() const { return m_map; }
    bool complete() const { return m_complete; }
    const std::string& path() const { return m_path; }

  signals:
    // More of the map is known (or all of it).
    void mapChanged();

  private:
    BackgroundJob m_job{this}; // what an older track's run tells is dropped
    std::string m_path;
    audio::SoundMap m_map;
    bool m_complete = false;
};
