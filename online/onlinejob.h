// One online command at a time on a thread of its own, for a window: the
// work gets a cancel flag the client and the proof of work look at, what it
// tells runs on the window's thread, and a run given up tells nothing more.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

class OnlineJob {
  public:
    explicit OnlineJob(QObject* owner) : m_owner(owner) {}
    ~OnlineJob() { stop(); }
    OnlineJob(const OnlineJob&) = delete;
    OnlineJob& operator=(const OnlineJob&) = delete;

    // Runs `work(cancel, tell)` on the thread after giving up the run under
    // way; `tell(f)` runs `f` on the owner's thread unless given up by then.
    template <class Work> void start(Work work) {
        stop();
        const uint64_t generation = m_generation;
        auto tell = [this, generation](auto what) {
            QMetaObject::invokeMethod(
                m_owner,
                [this, generation, what = std::move(what)]() mutable {
                    if (generation == m_generation) what();
                },
                Qt::QueuedConnection);
        };
        m_thread =
            std::thread([this, work = std::move(work), tell]() mutable { work(m_cancel, tell); });
    }
    // Cancels the run under way (the transfer ends within a second, the proof
    // of work at once), waits for it, and drops what it still tells.
    void stop() {
        m_cancel = true;
        if (m_thread.joinable()) m_thread.join();
        m_cancel = false;
        ++m_generation;
    }

  private:
    QObject* m_owner;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    uint64_t m_generation = 0;
};
