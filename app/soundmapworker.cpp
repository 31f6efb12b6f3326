#include "app/soundmapworker.h"

#include <chrono>

namespace {
// The map so far goes to the window at most four times a second: copying a
// long track's map for every second of audio would cost more than mapping it.
constexpr auto kDeliverEvery = std::chrono::milliseconds(250);
} // namespace

SoundMapWorker::SoundMapWorker(QObject* parent) : QObject(parent) {}

SoundMapWorker::~SoundMapWorker() {
    m_job.stop();
}

void SoundMapWorker::clear() {
    m_job.stop();
    m_path.clear();
    m_map = {};
    m_complete = false;
    emit mapChanged();
}

void SoundMapWorker::mapTrack(const std::string& path) {
    if (path == m_path && (m_complete || m_job.started())) return;
    clear();
    m_path = path;
    m_job.start([this, path](auto tell) {
        // Hands the map to the window's thread.
        auto deliver = [this, tell](audio::SoundMap map, bool complete) {
            tell([this, map = std::move(map), complete]() mutable {
                m_map = std::move(map);
                m_complete = complete;
                emit mapChanged();
            });
        };
        audio::SoundMap map;
        bool complete = false;
        try {
            auto decoder = audio::openMp3ForAnalysis(path);
            auto last = std::chrono::steady_clock::now();
            map = audio::buildSoundMap(
                *decoder, [this] { return m_job.cancelled(); },
                [&](const audio::SoundMap& sofar) {
                    const auto now = std::chrono::steady_clock::now();
                    if (now - last < kDeliverEvery) return;
                    last = now;
                    deliver(sofar, false);
                });
            complete = !m_job.cancelled();
        } catch (const std::exception&) {
            // A track that cannot be decoded has no map: the strip stays empty.
            complete = true;
        }
        if (!m_job.cancelled()) deliver(std::move(map), complete);
    });
}
