// Times the editor's lines by the voice on a thread of its own: the window
// stays usable, the progress comes back as it goes, and a cancel stops the
// search at once.
#pragma once

#include "align/aligner.h"
#include "platform/backgroundjob.h"

#include <QObject>
#include <string>
#include <vector>

class AlignWorker : public QObject {
    Q_OBJECT
  public:
    explicit AlignWorker(QObject* parent = nullptr);
    ~AlignWorker() override;

    // Places `lines` (their sung texts) in the track at `path`, giving up a
    // search under way.
    // `timedMs` holds the lines' times so far (-1 for none): with `refine`
    // each line is only refined near its time; without, the timed lines
    // keep theirs and the others are placed between them.
    void start(const std::string& path, std::vector<std::string> lines, const std::string& language,
               std::vector<int64_t> timedMs = {}, bool refine = false);
    // Stops the search; nothing more is told of it.
    void stop();
    bool running() const { return m_running; }

  signals:
    void progressed(int percent);
    // One timing per line given to start(); told on the window's thread.
    void finished(const std::vector<align::LineTiming>& timings);
    void failed(const QString& message);

  private:
    BackgroundJob m_job{this};
    bool m_running = false;
};
