// Every message box and file dialog of the program goes through this layer,
// so tests can answer them.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QWidget;
class QUrl;

class DialogLayer {
  public:
    enum class Answer { Ok, Yes, No, Cancel };
    virtual ~DialogLayer() = default;
    // Caption "Cantolux", warning icon; OK, or Yes and No for a question.
    virtual Answer message(QWidget* owner, const QString& text, bool question) = 0;
    // A question that can also be called off: Yes, No and Cancel, where
    // Escape (or closing the box) is Cancel, never No. With `defaultNo`,
    // Enter answers No (a question whose Yes destroys something).
    virtual Answer ask(QWidget* owner, const QString& text, bool withCancel, bool defaultNo) = 0;
    // Yes, No and Cancel, answered only by a click on a button (Escape is
    // Cancel): for a question that comes while the user is pressing keys in
    // a rhythm, so a key still on its way answers nothing.
    virtual Answer askByClick(QWidget* owner, const QString& text) {
        return ask(owner, text, true, false);
    }
    // Empty when the user cancels.
    virtual QStringList openFiles(QWidget* owner, const QString& title, const QString& filter,
                                  bool several) = 0;
    // `suggested` is the file name the dialog starts with (empty: none).
    virtual QString saveFile(QWidget* owner, const QString& title, const QString& filter,
                             const QString& defaultSuffix, bool askBeforeReplacing = false,
                             const QString& suggested = QString()) = 0;
    // Hands a file or link to the desktop (help file, web site, mail).
    virtual bool openExternally(const QUrl& url) = 0;
};

// Marks a nested event loop the program runs (a message box, a file dialog,
// a modal window): commands that arrive meanwhile and would pull the ground
// from under it (closing the program) wait until every such loop is over.
class ModalScope {
  public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    static bool active();
    // Runs `f` once the last open scope has ended (from the event loop).
    static void afterAll(std::function<void()> f);

  private:
    // Where the keys went before the box: they go back there after it, so
    // Ctrl+Z after a cancelled question undoes in the editor that asked.
    QPointer<QWidget> m_focus;
};

// The system asks the program to end (SIGTERM, a logout): message boxes that
// only inform are closed, open questions and file dialogs are answered as
// Escape would (Cancel, else No), and later ones get that answer at once and
// go to stderr, so the close waiting for them can run. Whoever asked must
// have kept what the question was about (the unsaved lyrics go to a draft).
void endingRequested();
// Message boxes that only inform are closed (what they said goes to stderr);
// questions stay.
void closeInformingBoxes();
// Back to the state of a program that was never asked to end (for tests
// that run the program several times in one process).
void endingForgotten();

// The dialogs in use; the Qt ones unless a test set others.
DialogLayer& dialogs();
void setDialogs(DialogLayer* layer);

// "Desc (*.mp3)|*.mp3|Other (*.x)|*.x" as a Qt filter list.
QString qtFilter(const QString& windowsFilter);
