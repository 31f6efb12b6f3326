/*
 * Runs one timing job at a time away from the window's thread: it decodes the track, aligns or
 * refines the lines, and sends progress and the outcome back through tell(). Cancelling works
 * through the progress callbacks, whose false answer ends the decoding or the search.
 */
#include "app/alignworker.h"

AlignWorker::AlignWorker(QObject* parent) : QObject(parent) {}

AlignWorker::~AlignWorker() {
    stop();
}

void AlignWorker::stop() {
    // The flag is cleared here because a job given up no longer delivers the message that would
    // clear it.
    m_job.stop();
    m_running = false;
}

void AlignWorker::start(const std::string& path, std::vector<std::string> lines,
                        const std::string& language, std::vector<int64_t> timedMs, bool refine) {
    stop();
    m_running = true;
    // What a search tells runs on the window's thread; one given up since is
    // not heard.
    m_job.start([this, path, lines = std::move(lines), language, timedMs = std::move(timedMs),
                 refine](auto tell) {
        try {
            align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
            int last = -1;
            auto report = [&](double done) {
                const int percent = static_cast<int>(done * 100);
                // Tells a percentage just when it changes; starting from -1 lets 0 be told too.
                if (percent != last) {
                    last = percent;
                    tell([this, percent] { emit progressed(percent); });
                }
                return !m_job.cancelled();
            };
            // Decoding is the first tenth of the work; a long track
            // takes a while to decode too.
            const align::TrackAudio audio =
                align::trackAt16k(path, [&](double done) { return report(done * 0.1); });
            // A cancelled decoding returns empty audio, which must not go on to the search.
            if (m_job.cancelled()) return;
            auto searched = [&](double done) { return report(0.1 + done * 0.9); };
            auto timings =
                refine ? align::refineLines(search, audio, lines, timedMs, searched, language)
                       : align::alignLines(search, audio, lines, searched, language, {}, timedMs);
            if (m_job.cancelled()) return;
            tell([this, timings = std::move(timings)] {
                // Cleared before the signal, so a slot that calls start() again does not have its
                // new flag overwritten.
                m_running = false;
                emit finished(timings);
            });
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            tell([this, message] {
                m_running = false;
                emit failed(message);
            });
        }
    });
}
