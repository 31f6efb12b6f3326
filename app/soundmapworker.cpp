#include "app/soundmapworker.h"

#include <QMetaObject>
#include <chrono>

namespace {
// The map so far goes to the window at most four times a second: copying a
// long track's map for every second of audio would cost more than mapping it.
constexpr auto kDeliverEvery = std::chrono::milliseconds(250);
} // namespace

SoundMapWorker::SoundMapWorker(QObject* parent) : QObject(parent) {}

SoundMapWorker::~SoundMapWorker() {
    stop();
}

void SoundMapWorker::stop() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
    m_cancel = false;
}

void SoundMapWorker::clear() {
    stop();
    ++m_generation;
    m_path.clear();
    m_map = {};
    m_complete = false;
    emit mapChanged();
}

void SoundMapWorker::mapTrack(const std::string& path) {
    if (path == m_path && (m_complete || m_thread.joinable())) return;
    clear();
    m_path = path;
    const uint64_t generation = m_generation;
    m_thread = std::thread([this, path, generation] {
        audio::SoundMap map;
        bool complete = false;
        try {
            auto decoder = audio::openMp3ForAnalysis(path);
            auto last = std::chrono::steady_clock::now();
            map = audio::buildSoundMap(
                *decoder, [this] { return m_cancel.load(); },
                [&](const audio::SoundMap& sofar) {
                    const auto now = std::chrono::steady_clock::now();
                    if (now - last < kDeliverEvery) return;
                    last = now;
                    deliver(generation, sofar, false);
                });
            complete = !m_cancel;
        } catch (const std::exception&) {
            // A track that cannot be decoded has no map: the strip stays empty.
            complete = true;
        }
        if (!m_cancel) deliver(generation, std::move(map), complete);
    });
}

void SoundMapWorker::deliver(uint64_t generation, audio::SoundMap map, bool complete) {
    // Runs on the window's thread; a map of a track no longer loaded is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, generation, map = std::move(map), complete]() mutable {
            if (generation != m_generation) return;
            m_map = std::move(map);
            m_complete = complete;
            emit mapChanged();
        },
        Qt::QueuedConnection);
}
