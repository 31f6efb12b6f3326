/*
 * Shows exactly what will be sent and publishes it from a worker once the user agrees. publish()
 * starts m_job, which asks the server for a challenge, searches for a nonce that answers it and
 * then sends the lyrics with that answer. Progress and outcome come back through tell(), and
 * success, failure and cancel all end in finish(), which sets the buttons and flags. m_working
 * blocks a second start while a job runs, and m_published blocks another one after a success.
 */
#include "online/frm_publishlyrics.h"

#include "online/onlinetexts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

PublishLyricsWindow::PublishLyricsWindow(const i18n::Translations& texts, std::string server,
                                         online::Publication publication, QWidget* parent)
    : QDialog(parent), m_texts(texts), m_server(std::move(server)),
      m_publication(std::move(publication)) {
    using E = i18n::Extra;
    auto text = [&](E key) { return q(i18n::extraText(texts, key)); };
    setObjectName("PublishLyricsWindow");
    QString title = text(E::PublishLyrics);
    if (title.endsWith("...")) title.chop(3);
    setWindowTitle(title.remove('&'));
    auto plainLabel = [this](const QString& s, const char* name) {
        auto* l = new QLabel(s, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText); // tags and the server's words are never markup
        l->setWordWrap(true);
        return l;
    };
    intro = plainLabel(q(i18n::withFileName(i18n::extraText(texts, E::PublishIntro), m_server)),
                       "intro");
    // Rounded to whole seconds before the split into minutes: 215.6 s becomes 216 and shows as
    // "3:36".
    const int64_t seconds = std::llround(m_publication.durationSeconds);
    fields = plainLabel(text(E::TrackTitle) + ": " + q(m_publication.trackName) + "\n" +
                            text(E::TrackArtist) + ": " + q(m_publication.artistName) + "\n" +
                            text(E::TrackAlbum) + ": " + q(m_publication.albumName) + "\n" +
                            text(E::TrackLength) + ": " +
                            QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0')),
                        "fields");
    synced = new QPlainTextEdit(q(m_publication.syncedLyrics), this);
    plain = new QPlainTextEdit(q(m_publication.plainLyrics), this);
    synced->setObjectName("synced");
    plain->setObjectName("plain");
    // Both texts are read-only because the job sends m_publication and not what the boxes hold.
    synced->setReadOnly(true);
    plain->setReadOnly(true);
    progress = new QProgressBar(this);
    progress->setObjectName("progress");
    progress->setRange(0, 100);
    progress->hide();
    status = plainLabel({}, "status");
    publishButton = new QPushButton(text(E::PublishButton), this);
    cancelButton = new QPushButton(text(E::CancelOnline), this);
    closeButton = new QPushButton(text(E::CloseWindow), this);
    publishButton->setObjectName("publishButton");
    cancelButton->setObjectName("cancelButton");
    closeButton->setObjectName("closeButton");

    auto* all = new QVBoxLayout(this);
    all->addWidget(intro);
    all->addWidget(fields);
    all->addWidget(plainLabel(text(E::SyncedLyricsLabel), "syncedLabel"));
    all->addWidget(synced, 3);
    all->addWidget(plainLabel(text(E::PlainLyricsLabel), "plainLabel"));
    all->addWidget(plain, 2);
    all->addWidget(progress);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(publishButton);
    bottom->addWidget(cancelButton);
    bottom->addWidget(closeButton);
    all->addLayout(bottom);
    resize(560, 600);

    connect(publishButton, &QPushButton::clicked, this, [this] { publish(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // A track without a title, an artist or a length cannot be published.
    const bool complete = !m_publication.trackName.empty() && !m_publication.artistName.empty() &&
                          m_publication.durationSeconds > 0 && !m_publication.syncedLyrics.empty();
    // publish() tests this button's state too, so an incomplete publication is also refused when
    // publish() is called directly.
    publishButton->setEnabled(complete);
    cancelButton->setEnabled(false);
    if (!complete) status->setText(text(E::PublishNeedsFields));
}

PublishLyricsWindow::~PublishLyricsWindow() {
    // The job's callbacks use this window and its cancel flag lies inside m_job, so it is stopped
    // before the members go.
    m_job.stop();
}

void PublishLyricsWindow::publish() {
    if (m_working || m_published || !publishButton->isEnabled()) return;
    m_working = true;
    publishButton->setEnabled(false);
    cancelButton->setEnabled(true);
    progress->setValue(0);
    progress->show();
    status->setText(q(i18n::extraText(m_texts, i18n::Extra::ProofOfWork)));
    // The job works on its own copies of the server and the publication; only the cancel flag is
    // shared, by reference.
    m_job.start([this, server = m_server, p = m_publication,
                 &cancelled = m_job.cancelFlag()](auto tell) {
        try {
            online::LrclibClient client(online::curlTransport(), server, cancelled);
            const online::Challenge c = client.requestChallenge();
            const double expected = online::expectedHashes(c.target);
            int last = -1;
            const auto nonce = online::solve(c.prefix, c.target, cancelled, [&](uint64_t tried) {
                // The expected number of hashes is an estimate and the search can run past it, so
                // the value stops at 99: with 2,000,000 expected, 500,000 tried gives 25 and
                // 3,000,000 would give 150. finish() sets 100 once the lyrics are published.
                const int percent = std::min(99, int(double(tried) * 100 / expected));
                // The window gets a message only when the whole percent changes, not at each
                // report, which keeps its event queue short.
                if (percent != last) {
                    last = percent;
                    tell([this, percent] { progress->setValue(percent); });
                }
            });
            // A search that ends without a nonce is treated as cancelled and takes the same way
            // out as the other online errors.
            if (!nonce)
                throw online::OnlineError(online::OnlineError::Kind::Cancelled, "cancelled");
            // The answer is the challenge's prefix and the nonce joined by a colon. Success is
            // reported only after this call returns without throwing.
            client.publish(p, c.prefix + ":" + *nonce);
            tell([this] { finish(q(i18n::extraText(m_texts, i18n::Extra::Published)), true); });
        } catch (const online::OnlineError& e) {
            tell([this, e] { finish(q(online::errorText(m_texts, e)), false); });
        } catch (const std::exception& e) {
            // Copied as text because the exception does not outlive the handler, while the
            // callback runs later.
            const QString why = q(e.what());
            tell([this, why] { finish(why, false); });
        }
    });
}

// The bar stays visible, at 100, only after a success; otherwise it is hidden with its value
// unchanged, and the next publish() sets it back to 0.
void PublishLyricsWindow::finish(const QString& message, bool published) {
    m_working = false;
    m_published = published;
    progress->setValue(published ? 100 : progress->value());
    progress->setVisible(published);
    cancelButton->setEnabled(false);
    publishButton->setEnabled(!published); // a failure can be tried again
    status->setText(message);
}

void PublishLyricsWindow::cancel() {
    if (!m_working) return;
    // The job is stopped before finish() makes the publish button usable again, so that a new
    // attempt does not start beside the old one.
    m_job.stop();
    finish(q(i18n::extraText(m_texts, i18n::Extra::OnlineCancelled)), false);
}

void PublishLyricsWindow::closeEvent(QCloseEvent* e) {
    // Hiding the dialog would not end the job by itself. finish() is not called, so closing
    // reports no outcome.
    m_job.stop();
    m_working = false;
    QDialog::closeEvent(e);
}
