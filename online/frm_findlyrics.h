// "Find Lyrics": the track's title, artist, album and length, editable; the
// records the server has for it, synced first and the length difference
// shown; a preview of the chosen one; "Use" hands its lines to the editor.
// Nothing is sent before the user searches, and nothing is saved here.
#pragma once

#include "i18n/traducoes.h"
#include "lyrics/timeline.h"
#include "online/lrclib.h"
#include "platform/backgroundjob.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class FindLyricsWindow : public QDialog {
    Q_OBJECT
  public:
    // `use` takes the chosen lyrics (false: the editor cannot take them now).
    FindLyricsWindow(const i18n::Translations& texts, std::string server,
                     const online::TrackQuery& track,
                     std::function<bool(const lyrics::TimedSheet&)> use, QWidget* parent = nullptr);
    ~FindLyricsWindow() override;

    QLineEdit *titleEdit, *artistEdit, *albumEdit, *lengthEdit;
    QPushButton *searchButton, *cancelButton, *useButton, *closeButton;
    QTreeWidget* results;
    QPlainTextEdit* preview;
    QLabel* status;

    // Asks the server (on the worker); the answer fills the list.
    void search();
    // Gives up the search under way.
    void cancel();
    // The chosen record's lyrics go to the editor.
    void useChosen();
    bool searching() const { return m_searching; }
    const std::vector<online::Record>& records() const { return m_records; }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    online::TrackQuery query() const;
    void showRecords(std::vector<online::Record> records);
    void showChosen();
    void setSearching(bool on);
    const i18n::Translations& m_texts;
    std::string m_server;
    std::function<bool(const lyrics::TimedSheet&)> m_use;
    std::vector<online::Record> m_records;
    bool m_searching = false;
    BackgroundJob m_job{this};
};
