/*
 * Searches the server for lyrics on a worker and lets the user pick a record. search() reads the
 * fields, empties the list and starts m_job, which talks to the server and hands its outcome back
 * through tell() to showRecords() or to the status line. Rows of the list and entries of m_records
 * share one index, and showChosen() and useChosen() depend on that. setSearching() keeps the
 * buttons in step with the state, and the job is stopped on cancel, on close and in the
 * destructor.
 */
#include "online/frm_findlyrics.h"

#include "online/foundlyrics.h"
#include "online/onlinetexts.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// A menu caption as a window's title: without its "..." and its "&".
QString windowTitleOf(QString caption) {
    if (caption.endsWith("...")) caption.chop(3);
    return caption.remove('&');
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// "m:ss" for a length in ms; empty when unknown.
QString clock(int64_t ms) {
    if (ms < 0) return {};
    // Rounds to the nearest second before splitting, so 59,600 ms shows as "1:00" and not as
    // "0:60".
    const int64_t s = (ms + 500) / 1000;
    return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

// "m:ss", "ss" or "m:ss.d" as ms; -1 for anything else.
int64_t parseClock(const QString& text) {
    // The last part is seconds and may have a fraction, the part before it whole minutes: "3:25.5"
    // gives 25.5 + 180 = 205.5 s, so 205,500 ms. Seconds above 59 are accepted, so "1:75" is
    // 135,000 ms. Empty text splits into one empty part, which fails as a number.
    const QStringList parts = text.trimmed().split(':');
    if (parts.isEmpty() || parts.size() > 2) return -1;
    bool ok = true;
    double seconds = parts.back().toDouble(&ok);
    if (!ok || seconds < 0) return -1;
    if (parts.size() == 2) {
        const int minutes = parts.front().toInt(&ok);
        if (!ok || minutes < 0) return -1;
        seconds += minutes * 60.0;
    }
    // Zero and anything from 24 hours up count as no length.
    return seconds > 0 && seconds < 24 * 3600 ? int64_t(std::llround(seconds * 1000)) : -1;
}

} // namespace

FindLyricsWindow::FindLyricsWindow(const i18n::Translations& texts, std::string server,
                                   const online::TrackQuery& track,
                                   std::function<bool(const lyrics::TimedSheet&)> use,
                                   QWidget* parent)
    : QDialog(parent), m_texts(texts), m_server(std::move(server)), m_use(std::move(use)) {
    using E = i18n::Extra;
    auto text = [&](E key) { return q(i18n::extraText(texts, key)); };
    setObjectName("FindLyricsWindow");
    setWindowTitle(windowTitleOf(text(E::FindLyrics)));
    titleEdit = new QLineEdit(q(track.title), this);
    artistEdit = new QLineEdit(q(track.artist), this);
    albumEdit = new QLineEdit(q(track.album), this);
    lengthEdit = new QLineEdit(clock(track.lengthMs), this);
    titleEdit->setObjectName("titleEdit");
    artistEdit->setObjectName("artistEdit");
    albumEdit->setObjectName("albumEdit");
    lengthEdit->setObjectName("lengthEdit");
    auto* fields = new QFormLayout;
    fields->addRow(text(E::TrackTitle), titleEdit);
    fields->addRow(text(E::TrackArtist), artistEdit);
    fields->addRow(text(E::TrackAlbum), albumEdit);
    fields->addRow(text(E::TrackLength), lengthEdit);

    searchButton = new QPushButton(text(E::SearchLyrics), this);
    cancelButton = new QPushButton(text(E::CancelOnline), this);
    useButton = new QPushButton(text(E::UseLyrics), this);
    closeButton = new QPushButton(text(E::CloseWindow), this);
    searchButton->setObjectName("searchButton");
    cancelButton->setObjectName("cancelButton");
    useButton->setObjectName("useButton");
    closeButton->setObjectName("closeButton");
    // Enter in one of the fields starts the search.
    searchButton->setDefault(true);

    results = new QTreeWidget(this);
    results->setObjectName("results");
    results->setRootIsDecorated(false);
    results->setHeaderLabels({text(E::TrackTitle), text(E::TrackArtist), text(E::TrackAlbum),
                              text(E::TrackLength), text(E::LengthDifference),
                              text(E::LyricsKind)});
    results->header()->setStretchLastSection(false);
    preview = new QPlainTextEdit(this);
    preview->setObjectName("preview");
    preview->setReadOnly(true); // the server's text, shown as it is
    status = new QLabel(this);
    status->setObjectName("status");
    // A QLabel guesses at markup by default; errors can carry words that came from outside, so
    // they are shown literally.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(searchButton);
    side->addWidget(cancelButton);
    side->addStretch();
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(useButton);
    bottom->addWidget(closeButton);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(results, 2);
    all->addWidget(preview, 2);
    all->addLayout(bottom);
    resize(640, 520);

    connect(searchButton, &QPushButton::clicked, this, [this] { search(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(useButton, &QPushButton::clicked, this, [this] { useChosen(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(results, &QTreeWidget::currentItemChanged, this, [this] { showChosen(); });
    // Comes last because it reads the list's current item and sets three of the buttons, which
    // must exist by then.
    setSearching(false);
}

FindLyricsWindow::~FindLyricsWindow() {
    // The job holds this window's pointer and a reference to the cancel flag inside m_job, so it
    // is stopped while the members are still there.
    m_job.stop();
}

online::TrackQuery FindLyricsWindow::query() const {
    online::TrackQuery t;
    t.title = titleEdit->text().trimmed().toStdString();
    t.artist = artistEdit->text().trimmed().toStdString();
    t.album = albumEdit->text().trimmed().toStdString();
    // Text that is not a length becomes -1, the same value that clock() shows as an empty field.
    t.lengthMs = parseClock(lengthEdit->text());
    return t;
}

void FindLyricsWindow::setSearching(bool on) {
    m_searching = on;
    searchButton->setEnabled(!on);
    cancelButton->setEnabled(on);
    // "Use" needs both an idle window and a chosen row; showChosen() applies the same rule when
    // the row changes.
    useButton->setEnabled(!on && results->currentItem());
}

void FindLyricsWindow::search() {
    const online::TrackQuery track = query();
    if (track.title.empty()) return;
    // The rows and m_records are emptied together so that no old row can point at a new record.
    results->clear();
    preview->clear();
    m_records.clear();
    status->setText(q(i18n::extraText(m_texts, i18n::Extra::Searching)));
    setSearching(true);
    // The query and the server are copied, since the job runs beside the window and must not read
    // its widgets. The window's pointer is used only inside the callbacks given to tell().
    m_job.start([this, track, server = m_server, &cancelled = m_job.cancelFlag()](auto tell) {
        try {
            online::LrclibClient client(online::curlTransport(), server, cancelled);
            std::vector<online::Record> found;
            // The server's own match first (it needs an artist), then a
            // search by the fields, else by the words of title and artist.
            if (!track.artist.empty())
                if (auto got = client.get(track)) found.push_back(*got);
            // Appends records in the order they come and skips an id already in the list: with 7
            // found by the exact match, a search that gives 7 and 9 adds only 9.
            auto add = [&](std::vector<online::Record> more) {
                for (online::Record& r : more)
                    if (std::none_of(found.begin(), found.end(),
                                     [&](const online::Record& f) { return f.id == r.id; }))
                        found.push_back(std::move(r));
            };
            online::TrackQuery wide = track;
            // The exact match above used the album; the search leaves it out so that a differently
            // named album does not hide a record.
            wide.album.clear();
            add(client.search(wide));
            // The search by words is looser, so it is used only when the two earlier requests
            // found nothing.
            if (found.empty())
                add(client.searchText(track.title +
                                      (track.artist.empty() ? "" : " " + track.artist)));
            found = online::ranked(std::move(found), track.lengthMs);
            // The lambda is mutable so that the captured list can be moved on; in a const one
            // std::move would only copy it.
            tell([this, found = std::move(found)]() mutable { showRecords(std::move(found)); });
        } catch (const online::OnlineError& e) {
            // Said in the window's thread, in the language shown then.
            tell([this, e] {
                setSearching(false);
                status->setText(q(online::errorText(m_texts, e)));
            });
        } catch (const std::exception& e) {
            // The text is taken out here because the exception is gone once the handler ends, and
            // copying it as std::exception would lose its derived part.
            const QString why = q(e.what());
            tell([this, why] {
                setSearching(false);
                status->setText(why);
            });
        }
    });
}

// Puts the buttons and the status line back itself and does not count on a message from the
// stopped job.
void FindLyricsWindow::cancel() {
    if (!m_searching) return;
    m_job.stop();
    setSearching(false);
    status->setText(q(i18n::extraText(m_texts, i18n::Extra::OnlineCancelled)));
}

void FindLyricsWindow::showRecords(std::vector<online::Record> records) {
    using E = i18n::Extra;
    // Must be filled before the rows: choosing the first row below calls showChosen(), which reads
    // m_records.
    m_records = std::move(records);
    const int64_t length = query().lengthMs;
    for (const online::Record& r : m_records) {
        const auto difference = online::lengthDifferenceMs(r, length);
        QString shown;
        // A positive difference gets its plus sign here, while a negative one brings its own: 1500
        // ms gives "+1.5 s" and -2300 ms gives "-2.3 s". An unknown difference leaves the cell
        // empty.
        if (difference)
            shown = QString("%1%2 s")
                        .arg(*difference >= 0 ? "+" : "")
                        .arg(double(*difference) / 1000, 0, 'f', 1);
        // Synced wins when a record has both texts; a record with neither is listed as
        // instrumental.
        const E kind = r.synced()               ? E::KindSynced
                       : !r.plainLyrics.empty() ? E::KindPlain
                                                : E::KindInstrumental;
        auto* item = new QTreeWidgetItem(
            {q(r.trackName), q(r.artistName), q(r.albumName),
             clock(r.durationSeconds < 0 ? -1 : int64_t(std::llround(r.durationSeconds * 1000))),
             shown, q(i18n::extraText(m_texts, kind))});
        results->addTopLevelItem(item);
    }
    for (int c = 0; c < results->columnCount(); ++c)
        results->resizeColumnToContents(c);
    status->setText(m_records.empty()
                        ? q(i18n::extraText(m_texts, E::NothingFound))
                        : q(i18n::withFileName(i18n::extraText(m_texts, E::FoundCount),
                                               std::to_string(m_records.size()))));
    // This fires currentItemChanged, so the preview fills at once. "Use" stays off during that
    // call because the search still counts as running; setSearching(false) then turns it on for
    // the chosen row.
    if (!m_records.empty()) results->setCurrentItem(results->topLevelItem(0));
    setSearching(false);
}

void FindLyricsWindow::showChosen() {
    const int row =
        results->currentItem() ? results->indexOfTopLevelItem(results->currentItem()) : -1;
    useButton->setEnabled(!m_searching && row >= 0);
    // The row is checked against m_records as well, so a change of selection while the list is
    // being emptied or filled cannot read past its end.
    if (row < 0 || size_t(row) >= m_records.size()) {
        preview->clear();
        return;
    }
    const online::Record& r = m_records[size_t(row)];
    // Plain text only: whatever the server sends is shown as it is.
    preview->setPlainText(q(r.synced() ? r.syncedLyrics : r.plainLyrics));
}

void FindLyricsWindow::useChosen() {
    const int row =
        results->currentItem() ? results->indexOfTopLevelItem(results->currentItem()) : -1;
    if (row < 0 || size_t(row) >= m_records.size()) return;
    const online::Record& r = m_records[size_t(row)];
    // Synced lines with their times; else the plain words, ready to be timed.
    auto sheet = online::sheetOfRecord(r, true);
    if (!sheet) sheet = online::sheetOfRecord(r, false);
    if (!sheet) sheet = lyrics::TimedSheet{}; // instrumental: the editor is emptied
    // If the editor does not take the lyrics, the window stays open with the choice intact.
    if (m_use(*sheet)) close();
}

void FindLyricsWindow::closeEvent(QCloseEvent* e) {
    // Closing a dialog normally only hides it, so the job is stopped here and not left to the
    // destructor.
    m_job.stop();
    m_searching = false;
    QDialog::closeEvent(e);
}
