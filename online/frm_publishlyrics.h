// "Publish Lyrics": shows exactly what will be sent (the fields and the
// lyrics) and sends it only when the user presses Publish; the proof of work
// runs on a worker with its progress and a Cancel; the result is shown.
#pragma once

#include "i18n/traducoes.h"
#include "online/lrclib.h"
#include "platform/backgroundjob.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class PublishLyricsWindow : public QDialog {
    Q_OBJECT
  public:
    PublishLyricsWindow(const i18n::Translations& texts, std::string server,
                        online::Publication publication, QWidget* parent = nullptr);
    ~PublishLyricsWindow() override;

    QLabel *intro, *fields, *status;
    QPlainTextEdit *synced, *plain;
    QProgressBar* progress;
    QPushButton *publishButton, *cancelButton, *closeButton;

    // The user's confirmation: the challenge, the proof of work and the
    // publication, on the worker.
    void publish();
    void cancel();
    bool working() const { return m_working; }
    bool published() const { return m_published; }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void finish(const QString& message, bool published);
    const i18n::Translations& m_texts;
    std::string m_server;
    online::Publication m_publication;
    bool m_working = false, m_published = false;
    BackgroundJob m_job{this};
};
