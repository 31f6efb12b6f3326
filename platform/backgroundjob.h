// One piece of work at a time on a thread of its own, for an object of a
// window's thread: a new start gives up the run under way, and what a run
// given up tells the window's thread is dropped.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

class BackgroundJob {
  public:
    // `owner` is the object whose thread hears what a run tells.
    explicit BackgroundJob(QObject* owner) : m_owner(owner) {}
    ~BackgroundJob() { stop(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs `work(tell)` on the thread, after giving up the run under way.
    // `tell(f)` runs `f` on the owner's thread, unless the run was given up
    // by then.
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
        m_thread = std::thread([work = std::move(work), tell]() mutable { work(tell); });
    }
    // Asks the run under way to stop, waits for it, and drops what it still
    // tells.
    void stop() {
        m_cancel = true;
        if (m_thread.joinable()) m_thread.join();
        m_cancel = false;
        ++m_generation;
    }
    // Asked by the work between its steps.
    bool cancelled() const { return m_cancel.load(); }
    // The flag itself, for work that hands it on (a network transfer, a
    // proof of work).
    const std::atomic<bool>& cancelFlag() const { return m_cancel; }
    // A run was started and has not been stopped.
    bool started() const { return m_thread.joinable(); }

  private:
    QObject* m_owner;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    uint64_t m_generation = 0; // what an older run tells is dropped
};
